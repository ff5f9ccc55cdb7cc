/*
 * Checks the firmware images built into the program, the shipped update plan, the numbered message
 * texts and the embedder that accepts or refuses image files at build time. The embedded images
 * serve twice: their trailers are inspected directly, and the MAIN image is the sound sample that
 * the embedder test damages one spot at a time. That test leaves the process: it writes image
 * files to a temporary folder, runs the embedder through the shell, then judges exit status,
 * captured error text and output file.
 */
#include "update/firmware_image.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "update/message_texts.h"
#include "update/update_plan.h"

namespace rqt60 {
namespace {

TEST(FirmwareImage, EmbeddedImagesCarryTheirTrailers) {
    const struct {
        int32_t id;
        const char* stamp;
    } expected[] = {{kBootImageId, "1.00"}, {kMainImageId, "1.10"}, {kSubImageId, "1.10"}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        const auto image = LoadFirmwareImage(e.id);
        ASSERT_TRUE(image);
        // Asserted before the slicing below, which needs a full-size image.
        ASSERT_EQ(image->size(), kFirmwareImageSize);
        EXPECT_EQ(image->VersionStamp(), e.stamp);
        // The trailer is the last 32 bytes, from offset 0x3FFE0 of 262144: 4 of version stamp, 12
        // of 0xFF, 16 of printable ASCII.
        const auto trailer = image->bytes.last(32);
        EXPECT_TRUE(std::all_of(trailer.begin() + 4, trailer.begin() + 16,
                                [](uint8_t b) { return b == 0xFF; }));
        EXPECT_TRUE(std::all_of(trailer.begin() + 16, trailer.end(),
                                [](uint8_t b) { return b >= 0x20 && b <= 0x7E; }));
        // Bit 7 set and cleared in every block, so a packing fault shows in every block. The
        // vendor's images are opaque: only the generated ones are held to this.
        for (size_t block = 0;
             FirmwareImagesAreTestImages() && block + 256 <= image->bytes.size() - 32;
             block += 256) {
            // The block holding the trailer is left out: the last start checked is 261632, since
            // 261888 + 256 passes 262112. For vendor images the loop condition is false at once.
            const auto b = image->bytes.subspan(block, 256);
            const auto high = std::count_if(b.begin(), b.end(), [](uint8_t x) { return x & 0x80; });
            ASSERT_GT(high, 0) << block;
            ASSERT_LT(high, 256) << block;
        }
    }
    // What the BOOT check compares with the device.
    EXPECT_EQ(
        std::string(
            reinterpret_cast<const char*>(LoadFirmwareImage(kBootImageId)->bytes.data()) + 0x3FFE0,
            4),
        "1.00");
    EXPECT_TRUE(std::ranges::equal(LoadFirmwareImage(kMainImageId)->bytes,
                                   LoadFirmwareImage(kSubImageId)->bytes));
    EXPECT_FALSE(LoadFirmwareImage(0));
    // One past the ids 142 to 144 that the embedder test uses as file names.
    EXPECT_FALSE(LoadFirmwareImage(145));
    EXPECT_STREQ(FirmwareImagesDescription(),
                 FirmwareImagesAreTestImages() ? "test firmware images" : "vendor firmware images");
}

TEST(FirmwareImage, ShippedPlanWritesOnlyTheMainImage) {
    std::vector<int32_t> named;
    // Rows with image id 0 name no image and are skipped. A second row naming MAIN would also
    // fail, because the list must hold exactly one id.
    for (const UpdatePlanEntry& row : UpdatePlan)
        if (row.imageId != 0) named.push_back(row.imageId);
    EXPECT_EQ(named, std::vector<int32_t>{kMainImageId});
}

TEST(MessageTexts, NumberedTextsAndFormats) {
    EXPECT_EQ(FormatText(MessageText(Text::kDataTransmit), {0, 262144}),
              "Data transmit  0 / 262144 ");
    EXPECT_EQ(MessageText(Text::kTimeOut5), "Time out error(5)");
    EXPECT_EQ(MessageText(100), "");
    EXPECT_EQ(FormatText(MessageText(Text::kVerifying), {256, 262144}), "Verifying  256 / 262144 ");
    EXPECT_EQ(MessageText(Text::kMidiSystemGone), "The MIDI system has gone away.");
    EXPECT_EQ(MessageText(Text::kLast + 1), "");
    EXPECT_EQ(FormatText(kStepCounterFormat, {1, 2}), "1/2");
    // A %% prints one percent sign and uses up no argument, so the text 7 still goes to %d; %s,
    // left without an argument, prints nothing.
    EXPECT_EQ(FormatText("%d%% %s", {std::string_view("7")}), "7% ");
}

// The build refuses a bad image with its reason; the embedder is run as the build runs it.
TEST(FirmwareEmbed, RefusesBadImagesWithTheirReason) {
    const auto good = LoadFirmwareImage(kMainImageId)->bytes;
    struct Case {
        const char* name;
        size_t offset;  // byte changed, or the new size when resize is set
        uint8_t value;
        bool resize;
        const char* reason;
    };
    // The changed bytes sit at the trailer's edges: 0x3FFE1 is the stamp's point, 0x3FFE3 its last
    // digit, 0x3FFEF the last 0xFF and 0x3FFFF the last text byte. The sound case alters byte 0,
    // outside the trailer, and must pass.
    const Case cases[] = {
        {"short", 262143, 0, true, "must be exactly 262144"},
        {"stamp without point", 0x3FFE1, ',', false, "version stamp"},
        {"stamp letter", 0x3FFE3, 'a', false, "version stamp"},
        {"no 0xFF", 0x3FFEF, 0xFE, false, "0xFF"},
        {"vendor text control byte", 0x3FFFF, 0x07, false, "printable"},
        {"sound", 0, 0x12, false, nullptr},
    };
    // The process id keeps test processes running at the same time out of each other's folder.
    const auto dir =
        std::filesystem::temp_directory_path() / ("rqt60_embed_" + std::to_string(::getpid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(dir);
        for (int id : {142, 143, 144}) {
            std::vector<uint8_t> bytes(good.begin(), good.end());
            // Only the middle file is damaged, so the message must pick out 143.bin from two sound
            // neighbours.
            if (id == 143) {
                if (c.resize)
                    bytes.resize(c.offset);
                else
                    bytes[c.offset] = c.value;
            }
            // The temporary stream closes at the end of this statement, so the file is complete
            // before the embedder reads it.
            std::ofstream(dir / (std::to_string(id) + ".bin"), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
        const auto log = dir / "log.txt";
        const std::string command = std::string(RQT60_FIRMWARE_EMBED) + " " + dir.string() + " " +
                                    (dir / "out.cpp").string() + " test 2>" + log.string();
        const int status = std::system(command.c_str());
        std::ifstream in(log);
        const std::string message((std::istreambuf_iterator<char>(in)), {});
        if (c.reason == nullptr) {
            EXPECT_EQ(status, 0) << message;
        } else {
            EXPECT_NE(status, 0);
            EXPECT_NE(message.find("143.bin"), std::string::npos) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
            EXPECT_FALSE(std::filesystem::exists(dir / "out.cpp"));
        }
        // Each case starts from an empty folder, so an out.cpp found after a refusal can only come
        // from that run.
        std::filesystem::remove_all(dir);
    }
}

}  // namespace
}  // namespace rqt60
