// --json: the schema the README writes down, exactly, so that a change to it shows here.
#include "cli/cli_json.h"

#include <gtest/gtest.h>

#include "cli_test_support.h"
#include "midi/virtual/virtual_midi_system.h"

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
    report.rows = {{{"BOOT", std::nullopt, std::nullopt},
                    {"SUB", std::string("1.\xE9\x01"), std::nullopt},
                    {"MAIN", std::string("\\\"ab"), std::string("1.10")}}};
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

}  // namespace
}  // namespace rqt60
