// --json: the schema the README writes down, exactly, so that a change to it shows here.
#include "cli/cli_json.h"

#include <gtest/gtest.h>

#include <regex>

#include "cli_test_support.h"
#include "midi/virtual/virtual_midi_system.h"
#include "multi_device_system.h"
#include "update/firmware_image.h"

namespace rqt60 {
namespace {

TEST(CliJsonTest, VersionGivesEachRegionsStampsAsTheReadmeSays) {
    const testing::CliResult r = testing::RunCliCaptured({"version", "--simulate", "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(
        r.out,
        "{\n"
        "  \"schema\": 1,\n"
        "  \"copy\": 1,\n"
        "  \"output\": \"TARN RQT-60\",\n"
        "  \"input\": \"TARN RQT-60\",\n"
        "  \"regions\": [\n"
        "    {\"region\": \"BOOT\", \"device\": \"1.00\", \"erased\": false, \"image\": null},\n"
        "    {\"region\": \"SUB\", \"device\": \"1.10\", \"erased\": false, \"image\": null},\n"
        "    {\"region\": \"MAIN\", \"device\": \"1.00\", \"erased\": false, \"image\": \"1.10\"}\n"
        "  ]\n"
        "}\n");
    EXPECT_EQ(r.err, "");
}

TEST(CliJsonTest, ListGivesThePortsTheMatchesAndTheOutcome) {
    VirtualMidiSystem::Options ports;
    ports.outputPorts = {"Midi \"Through\"\t0", "TARN RQT-60"};
    // With no input port the matching output has no partner, so device is "none", output and input
    // are null and the exit status is 3, yet the complete object is still printed.
    ports.inputPorts = {};
    VirtualMidiSystem system(DeviceModel{}, ports);
    const testing::CliResult r = testing::RunCliCaptured({"list", "--json"}, &system);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out,
              "{\n"
              "  \"schema\": 1,\n"
              "  \"copy\": 1,\n"
              "  \"pattern\": \"TARN RQT-60\",\n"
              "  \"midi\": \"virtual\",\n"
              "  \"outputs\": [\n"
              "    {\"index\": 0, \"name\": \"Midi \\\"Through\\\"\\u00090\", \"match\": false},\n"
              "    {\"index\": 1, \"name\": \"TARN RQT-60\", \"match\": true}\n"
              "  ],\n"
              "  \"inputs\": [],\n"
              "  \"device\": \"none\",\n"
              "  \"output\": null,\n"
              "  \"input\": null,\n"
              "  \"message\": \"No device found.\"\n"
              "}\n");
}

// The device's stamps are bytes: JSON gets each as its character, in UTF-8, and control bytes
// escaped, so the output always parses.
TEST(CliJsonTest, StampBytesBecomeUtf8AndControlBytesAreEscaped) {
    VersionReport report;
    report.rows = {{"BOOT", std::nullopt, std::nullopt},
                   {"SUB", std::string("1.\xE9\x01"), std::nullopt},
                   {"MAIN", std::string("\\\"ab"), std::string("1.10")}};
    EXPECT_EQ(VersionJson(2, "o", "i", report),
              "{\n"
              "  \"schema\": 1,\n"
              "  \"copy\": 2,\n"
              "  \"output\": \"o\",\n"
              "  \"input\": \"i\",\n"
              "  \"regions\": [\n"
              "    {\"region\": \"BOOT\", \"device\": null, \"erased\": true, \"image\": null},\n"
              "    {\"region\": \"SUB\", \"device\": \"1.\u00E9\\u0001\", \"erased\": false, "
              "\"image\": null},\n"
              "    {\"region\": \"MAIN\", \"device\": \"\\\\\\\"ab\", \"erased\": false, "
              "\"image\": \"1.10\"}\n"
              "  ]\n"
              "}");
}

// Any bytes a port name carries make valid JSON: valid UTF-8 stays, each byte that is not part
// of it becomes U+FFFD, control characters are escaped.
TEST(CliJsonTest, AnyBytesMakeAValidJsonString) {
    // Each pair is a raw name and the JSON expected for it, quotes included. Replacement goes byte
    // by byte: ED A0 80 gives three U+FFFD, not one. 7F stays raw because JSON demands escapes
    // only below 20 hex. The "a\xFF" literal is split since the hex escape would otherwise take
    // the b as another digit. Unlike a stamp's byte, a lone E9 here is replaced, not read as a
    // character.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "\"plain\""},
        {"\"q\" \\ \x01\x1F\x7F", "\"\\\"q\\\" \\\\ \\u0001\\u001f\x7F\""},
        {"\u00E9\u20AC\U0001F3B9", "\"\u00E9\u20AC\U0001F3B9\""},  // 2, 3 and 4 bytes
        {"a\xFF"
         "b",
         "\"a\uFFFDb\""},                                      // never in UTF-8
        {"\xC0\xAF", "\"\uFFFD\uFFFD\""},                      // an overlong '/'
        {"\xED\xA0\x80", "\"\uFFFD\uFFFD\uFFFD\""},            // a surrogate
        {"\xF4\x90\x80\x80", "\"\uFFFD\uFFFD\uFFFD\uFFFD\""},  // past U+10FFFF
        {"x\xE2\x82", "\"x\uFFFD\uFFFD\""},                    // cut short at the end
        {"\xE9t\xE9", "\"\uFFFDt\uFFFD\""},                    // Latin-1
    };
    for (const auto& [bytes, json] : cases) EXPECT_EQ(JsonString(bytes), json) << bytes;
}

TEST(CliJsonTest, AListWithAPortNameThatIsNotUtf8IsStillValid) {
    VirtualMidiSystem::Options ports;
    // C9 and E9 would each open a longer UTF-8 sequence, but the "t" and ":" after them cannot
    // continue one. So both bytes are replaced singly and the characters after them survive.
    ports.outputPorts = {"Synth \xC9t\xE9:0", "TARN RQT-60"};
    ports.inputPorts = {"TARN RQT-60"};
    VirtualMidiSystem system(DeviceModel{}, ports);
    const testing::CliResult r = testing::RunCliCaptured({"list", "--json"}, &system);
    EXPECT_NE(r.out.find("{\"index\": 0, \"name\": \"Synth \uFFFDt\uFFFD:0\", \"match\": false}"),
              std::string::npos)
        << r.out;
}

// The run's seconds vary: the tests see them as S.
std::string WithoutSeconds(const std::string& json) {
    // Exactly three decimals are expected: "seconds": 1.234 becomes "seconds": S, while 1.23 would
    // stay and 1.2345 would leave S5, and either fails the comparison. The number's format is thus
    // still tested although its value is not.
    static const std::regex seconds(R"re("(seconds|write_seconds)": [0-9]+\.[0-9]{3})re");
    return std::regex_replace(json, seconds, "\"$1\": S");
}

DeviceModel Device(bool holdsImage, bool refuseUpdateMode = false) {
    DeviceConfig config;
    config.refuseUpdateMode = refuseUpdateMode;
    DeviceModel model(config);
    model.SetStamp(kBootRegion, "1.00");
    model.SetStamp(kMainRegion, "1.00");
    // The image goes in after the stamps: a 1.00 stamp set later would alter MAIN, and the device
    // would no longer equal the image.
    if (holdsImage) model.Fill(kMainRegion, LoadFirmwareImage(kMainImageId)->bytes);
    return model;
}

TEST(CliJsonTest, UpdateSaysWhatBecameOfTheDeviceAndWhetherItsFlashWasVerified) {
    struct Case {
        const char* name;
        bool holdsImage;
        bool refuse;
        std::vector<std::string> args;
        int exitCode;
        const char* members;  // after schema, copy and the ports
    };
    // bytes counts what was written: 262144, the whole of MAIN, or 0 when the device was current
    // or refused update mode. verified is true for "current" too, since the comparison has read
    // the flash. A failed run has verified false with not_verified null: its cause stands in
    // error.
    const Case cases[] = {
        {"updated",
         false,
         false,
         {"update", "--json"},
         0,
         "  \"result\": \"updated\",\n  \"error\": null,\n  \"bytes\": 262144,\n"
         "  \"seconds\": S,\n  \"write_seconds\": S,\n  \"verified\": true,\n"
         "  \"not_verified\": null\n"},
        {"--no-verify",
         false,
         false,
         {"update", "--json", "--no-verify"},
         0,
         "  \"result\": \"updated\",\n  \"error\": null,\n  \"bytes\": 262144,\n"
         "  \"seconds\": S,\n  \"write_seconds\": S,\n  \"verified\": false,\n"
         "  \"not_verified\": \"no-verify\"\n"},
        {"current",
         true,
         false,
         {"update", "--json"},
         6,
         "  \"result\": \"current\",\n  \"error\": null,\n  \"bytes\": 0,\n"
         "  \"seconds\": S,\n  \"write_seconds\": S,\n  \"verified\": true,\n"
         "  \"not_verified\": null\n"},
        {"failed",
         false,
         true,
         {"update", "--json"},
         1,
         "  \"result\": \"failed\",\n  \"error\": \"Please set the Version update mode.\",\n"
         "  \"bytes\": 0,\n  \"seconds\": S,\n  \"write_seconds\": S,\n"
         "  \"verified\": false,\n  \"not_verified\": null\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a system of its own: an update leaves the image in the model's flash,
        // and the next case would then report "current".
        VirtualMidiSystem system(Device(c.holdsImage, c.refuse));
        const testing::CliResult r = testing::RunCliCaptured(c.args, &system);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(
            WithoutSeconds(r.out),
            std::string("{\n  \"schema\": 1,\n  \"copy\": 1,\n  \"output\": \"TARN RQT-60\",\n"
                        "  \"input\": \"TARN RQT-60\",\n") +
                c.members + "}\n");
    }
}

TEST(CliJsonTest, VerifySaysWhatDiffers) {
    VirtualMidiSystem system(Device(true));
    const testing::CliResult equal = testing::RunCliCaptured({"verify", "--json"}, &system);
    EXPECT_EQ(equal.exitCode, 0) << equal.err;
    const std::string head =
        "{\n  \"schema\": 1,\n  \"copy\": 1,\n  \"output\": \"TARN RQT-60\",\n"
        "  \"input\": \"TARN RQT-60\",\n";
    EXPECT_EQ(equal.out, head +
                             "  \"result\": \"equal\",\n  \"error\": null,\n  \"blocks\": 1024,\n"
                             "  \"differing\": 0,\n  \"erased\": 0,\n  \"first_differing\": null\n"
                             "}\n");

    // Erases one 256-byte block, the fourth of MAIN's 1024, which then counts under both differing
    // and erased. first_differing is the device address in decimal: MAIN starts at 262144
    // (0x40000) and 0x300 is 768, which makes 262912.
    system.WithModel([](DeviceModel& m) { m.EraseRange(kMainRegion + 0x300, 256); });
    const testing::CliResult differs = testing::RunCliCaptured({"verify", "--json"}, &system);
    // A difference sets the exit status to 1 but is a result, not an error: error stays null and
    // result says "differs".
    EXPECT_EQ(differs.exitCode, 1);
    EXPECT_EQ(differs.out, head +
                               "  \"result\": \"differs\",\n  \"error\": null,\n"
                               "  \"blocks\": 1024,\n  \"differing\": 1,\n  \"erased\": 1,\n"
                               "  \"first_differing\": 262912\n}\n");
}

// --all: each device's object, as for one device, in copy order; 6 only when every device
// already held the image.
TEST(CliJsonTest, AllGivesEveryDevice) {
    testing::MultiDeviceSystem system;
    system.Add("TARN RQT-60", Device(true));
    system.Add("TARN RQT-60 (2)", Device(false, true));
    const testing::CliResult r = testing::RunCliCaptured({"update", "--all", "--json"}, &system);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // With --all the schema number stands once at the top and each device's object takes one line.
    // One failure makes the exit status 1 even though the other device was current.
    EXPECT_EQ(WithoutSeconds(r.out),
              "{\n  \"schema\": 1,\n  \"devices\": [\n"
              "    {\"copy\": 1, \"output\": \"TARN RQT-60\", \"input\": \"TARN RQT-60\", "
              "\"result\": \"current\", \"error\": null, \"bytes\": 0, \"seconds\": S, "
              "\"write_seconds\": S, \"verified\": true, \"not_verified\": null},\n"
              "    {\"copy\": 2, \"output\": \"TARN RQT-60 (2)\", \"input\": \"TARN RQT-60 (2)\", "
              "\"result\": \"failed\", \"error\": \"Please set the Version update mode.\", "
              "\"bytes\": 0, \"seconds\": S, \"write_seconds\": S, \"verified\": false, "
              "\"not_verified\": null}\n"
              "  ]\n}\n");

    testing::MultiDeviceSystem current;
    current.Add("TARN RQT-60", Device(true));
    current.Add("TARN RQT-60 (2)", Device(true));
    // Without --json the same command prints a table for people. Only the start of copy 2's row is
    // checked, up to 0:0, as the rest of the time can vary.
    const testing::CliResult both = testing::RunCliCaptured({"update", "--all"}, &current);
    EXPECT_EQ(both.exitCode, 6) << both.err;
    EXPECT_NE(both.out.find("   2  TARN RQT-60 (2)  current: nothing written      0  0:0"),
              std::string::npos)
        << both.out;
}

}  // namespace
}  // namespace rqt60
