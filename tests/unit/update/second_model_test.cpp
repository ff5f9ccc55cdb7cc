// A second model is a second profile: the procedures, the image set and the device model take
// everything they know of a device from the profile they are given. This model has two regions
// of other sizes, another identity and its own images, and nothing of the RQT-60 shows through.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "procedure_rig.h"
#include "support/image_folder.h"
#include "update/firmware_set.h"
#include "update/update_run.h"
#include "update/version_report.h"

namespace rqt60 {
namespace {

using testing::Rig;
using Kind = RequestKind;

constexpr std::array<FlashRegion, 2> kQxRegions{{
    {"BOOT", 0x00000, 0x8000, 201},
    {"APP", 0x8000, 0x3000, 202},
}};
constexpr std::array<UpdatePlanEntry, 2> kQxPlan{{
    {PlanAction::kErase, 0x8000, 0x3000, 0},
    {PlanAction::kWrite, 0x8000, 0, 202},
}};
constexpr std::array<int32_t, 2> kQxRows{201, 202};
constexpr DeviceProfile kQx{"TARN QX-9", 115, 2, kQxRegions, kQxPlan, kQxRows};

// An image of `size` bytes with a sound trailer carrying `stamp`.
std::vector<uint8_t> Image(size_t size, const char* stamp, uint8_t fill) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(fill + i * 7);
    uint8_t* trailer = bytes.data() + size - kTrailerSize;
    std::copy_n(stamp, kStampLength, trailer);
    std::fill_n(trailer + 4, 12, 0xFF);
    std::fill_n(trailer + 16, 16, 'q');
    return bytes;
}

struct QxRig {
    explicit QxRig(DeviceModel model) : rig(std::move(model), Options()) {
        rig.device = kQx;
        rig.plan = kQxPlan;
        rig.loadImage = [this](int32_t id) -> std::optional<FirmwareImage> {
            const auto at = images.find(id);
            if (at == images.end()) return std::nullopt;
            return FirmwareImage{at->second, false};
        };
    }
    static VirtualMidiSystem::Options Options() {
        VirtualMidiSystem::Options o;
        o.deviceName = std::string(kQx.name);
        o.inputPorts = o.outputPorts = {o.deviceName};
        return o;
    }

    std::map<int32_t, std::vector<uint8_t>> images{{201, Image(0x8000, "3.01", 1)},
                                                   {202, Image(0x3000, "3.20", 9)}};
    Rig rig;
};

DeviceModel QxDevice() {
    DeviceModel model = DeviceModel::Of(kQx);
    model.SetStamp(0x0000, "3.00");
    model.SetStamp(0x8000, "3.10");
    return model;
}

TEST(SecondModel, VersionCheckAndUpdateFollowTheProfile) {
    QxRig qx(QxDevice());
    ASSERT_EQ(qx.rig.Run(VersionCheckThreadProc), 0);
    const std::optional<VersionReport> report = qx.rig.display.report();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->text, "BOOT:\t\t3.00         \nAPP: \t\t3.10 -> 3.20 ");
    EXPECT_EQ(report->rows, (std::vector<VersionReportRow>{{"BOOT", "3.00", std::nullopt},
                                                           {"APP", "3.10", "3.20"}}));

    ASSERT_EQ(qx.rig.Run(UpdateThreadProc), 0);
    EXPECT_EQ(qx.rig.display.shown().status, MessageText(Text::kUpdateCompleted));
    EXPECT_EQ(qx.rig.Flash(0x8000, 0x3000), qx.images[202]);
    // The BOOT check read the stamp at the end of this model's BOOT region; the erase and the
    // writes stayed inside its APP region.
    bool bootChecked = false;
    for (const LoggedRequest& r : qx.rig.Requests()) {
        bootChecked = bootChecked || (r.kind == Kind::Read && r.address == 0x7FE0 && r.length == 4);
        if (r.kind == Kind::Write || r.kind == Kind::Erase) {
            EXPECT_GE(r.address, 0x8000u);
            EXPECT_LE(r.address + r.length, 0xB000u);
        }
    }
    EXPECT_TRUE(bootChecked);
}

// The RQT-60 behind ports of this model's name is not this model: nothing is read or changed.
TEST(SecondModel, AnotherIdentityIsRefused) {
    QxRig qx(DeviceModel{});
    EXPECT_EQ(qx.rig.Run(UpdateThreadProc), 0);
    const std::vector<std::string> calls = qx.rig.display.calls();
    EXPECT_NE(
        std::find(calls.begin(), calls.end(), "error:" + std::to_string(Text::kIllegalDevice)),
        calls.end());
    for (const LoggedRequest& r : qx.rig.Requests()) EXPECT_EQ(r.kind, Kind::Identity);
}

// --firmware DIR reads an image for each of the profile's regions, each the size of its region.
TEST(SecondModel, AFolderHoldsAnImageForEachRegion) {
    testing::ImageFolder folder("second_model");
    folder.Write(201, Image(0x8000, "3.01", 1));
    folder.Write(202, Image(0x2000, "3.20", 9));
    std::string error;
    EXPECT_FALSE(FirmwareSet::LoadFolder(folder.string(), &error, kQx));
    EXPECT_NE(error.find("202.bin is 8192 bytes, must be exactly 12288"), std::string::npos)
        << error;

    folder.Write(202, Image(0x3000, "3.20", 9));
    const std::optional<FirmwareSet> set = FirmwareSet::LoadFolder(folder.string(), &error, kQx);
    ASSERT_TRUE(set) << error;
    const std::vector<FirmwareImageFacts> facts = set->Facts();
    ASSERT_EQ(facts.size(), 2u);
    EXPECT_EQ(facts[1].id, 202);
    EXPECT_STREQ(facts[1].region, "APP");
    EXPECT_EQ(facts[1].stamp, "3.20");
    EXPECT_FALSE(set->WritesTestImage());
}

}  // namespace
}  // namespace rqt60
