// The CLI's firmware: generated test images reach a device only when asked, and images loaded
// with --firmware are what update writes, verify and version compare with, and --version shows.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli_test_support.h"
#include "midi/midi_backends.h"
#include "midi/virtual/virtual_midi_system.h"
#include "support/image_folder.h"
#include "update/firmware_image.h"
#include "update/firmware_set.h"
#include "update/sha256.h"

namespace rqt60 {
namespace {

using testing::ImageFolder;
using testing::OnPlatformMidi;
using testing::RunCliCaptured;
using testing::ShippedDevice;

// Adds up six kinds of request. The wait comes first because a request still on its way would be
// missed, and a count of 0 would then prove nothing. A kind added to RequestKind belongs in this
// list too, or 0 no longer covers it.
int RequestsSent(VirtualMidiSystem& system) {
    system.WaitUntilIdle();
    return system.WithModel([](DeviceModel& m) {
        int sent = 0;
        for (RequestKind k : {RequestKind::Identity, RequestKind::EnterUpdate, RequestKind::Erase,
                              RequestKind::Write, RequestKind::Read, RequestKind::Finish})
            sent += m.CountRequests(k);
        return sent;
    });
}

TEST(CliFirmware, TestImagesReachADeviceOnlyWhenAllowed) {
    // With the vendor's images built in there is nothing to refuse, so the cases that expect exit
    // code 2 would not hold.
    if (!FirmwareImagesAreTestImages()) GTEST_SKIP() << "this build carries the vendor's images";
    struct Case {
        std::vector<std::string> args;
        bool inProcess;  // the device of --simulate, which needs no flag
        int exitCode;
    };
    const Case cases[] = {
        {{"update"}, false, 2},
        {{"update", "--all"}, false, 2},
        {{"update", "--no-verify"}, false, 2},
        {{"update", "--allow-test-firmware"}, false, 0},
        {{"update", "--all", "--allow-test-firmware"}, false, 0},
        {{"update"}, true, 0},
        {{"version"}, false, 0},  // nothing is written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args) + (c.inProcess ? " in-process" : ""));
        // Each case gets a device of its own. On a shared one, the first update to succeed would
        // leave the image in MAIN, and the next plain update would find it there and exit with 6
        // instead of 0.
        VirtualMidiSystem system(ShippedDevice(),
                                 c.inProcess ? VirtualMidiSystem::Options{} : OnPlatformMidi());
        const testing::CliResult r = RunCliCaptured(c.args, &system);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (c.exitCode == 2) {
            EXPECT_EQ(r.err,
                      "error: the firmware to write is a generated TEST FIRMWARE image, fit for a "
                      "simulated device only; nothing was sent\n"
                      "note: to write it anyway (to rqt60-sim, say) add --allow-test-firmware; "
                      "--simulate needs nothing; a device needs the vendor's images "
                      "(--firmware DIR)\n");
            // Zero covers the identity request as well: the refusal comes before the device is
            // spoken to at all, not just before the erase.
            EXPECT_EQ(RequestsSent(system), 0);
        }
    }
}

TEST(CliFirmware, FolderImagesAreWrittenComparedAndShown) {
    ImageFolder folder("cli-firmware");
    folder.WriteImages(ImageFolder::VendorLike);
    const std::string dir = folder.string();
    const std::optional<FirmwareSet> images = FirmwareSet::LoadFolder(dir, nullptr);
    ASSERT_TRUE(images);
    // A span owns no bytes, so images stays in scope for as long as main is used, down to the last
    // step.
    const std::span<const uint8_t> main = images->Find(kMainImageId)->bytes;

    // Not a test image: a device takes it without --allow-test-firmware.
    VirtualMidiSystem system(ShippedDevice(), OnPlatformMidi());
    const testing::CliResult update = RunCliCaptured({"update", "--firmware", dir}, &system);
    EXPECT_EQ(update.exitCode, 0) << update.err;
    system.WaitUntilIdle();
    EXPECT_TRUE(system.WithModel([&](DeviceModel& m) {
        // With both ends given, std::equal also compares the lengths, so an image that is only a
        // prefix of the region does not pass.
        const auto flash = m.Region(kMainRegion);
        return std::equal(flash.begin(), flash.end(), main.begin(), main.end());
    }));

    const testing::CliResult same = RunCliCaptured({"verify", "--firmware", dir}, &system);
    EXPECT_EQ(same.exitCode, 0) << same.err;
    // Without --firmware the comparison is with the built-in images. Exit code 1 here shows that
    // the 0 above came from the folder's images and not from a comparison that accepts anything.
    const testing::CliResult builtIn = RunCliCaptured({"verify"}, &system);
    EXPECT_EQ(builtIn.exitCode, 1) << builtIn.err;
    const testing::CliResult version = RunCliCaptured({"version", "--firmware", dir}, &system);
    EXPECT_EQ(version.exitCode, 0) << version.err;
    // The left 1.20 is read from the device and the right one comes from the folder. The arrow is
    // printed even though the two are equal.
    EXPECT_NE(version.out.find("MAIN  1.20 -> 1.20"), std::string::npos) << version.out;

    const testing::CliResult shown = RunCliCaptured({"--version", "--firmware", dir});
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.out,
              "rqt60-cli 1.0.0.0 (vendor firmware images)\n" + FirmwareVersionLines(*images));
    // The check above builds its expected text with FirmwareVersionLines, so it would follow a
    // change in that function. This one spells out MAIN's line: number, name, version and hash.
    EXPECT_NE(shown.out.find("  143  MAIN  1.20  sha256 " + Sha256Hex(main) + "\n"),
              std::string::npos)
        << shown.out;

    // A folder with a bad image: nothing is opened, let alone written.
    folder.Write(kMainImageId, main.first(1000));
    int opens = 0;
    const testing::CliResult bad = RunCliCaptured({"update", "--firmware", dir}, &system, &opens);
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.err,
              "error: firmware image " + dir + "/143.bin is 1000 bytes, must be exactly 262144\n");
    EXPECT_EQ(opens, 0);
}

}  // namespace
}  // namespace rqt60
