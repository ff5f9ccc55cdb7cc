// update --all: every device found, each in its own copy slot, side by side.
#include "cli/update_all.h"

#include <gtest/gtest.h>

#include "cli_test_support.h"
#include "multi_device_system.h"
#include "update/firmware_image.h"

namespace rqt60 {
namespace {

DeviceModel ShippedDevice(bool refuseUpdateMode = false) {
    DeviceConfig config;
    config.refuseUpdateMode = refuseUpdateMode;
    return rqt60::ShippedDevice(config);
}

bool HoldsTheImage(VirtualMidiSystem& device) {
    const auto image = LoadFirmwareImage(kMainImageId)->bytes;
    device.WaitUntilIdle();
    return device.WithModel([&](DeviceModel& m) {
        const auto main = m.Region(kMainRegion);
        return std::equal(main.begin(), main.end(), image.begin(), image.end());
    });
}

// Copy 1's pattern is part of every other copy's name: its own ports are those with none of them.
TEST(UpdateAllTest, EachCopyFindsItsOwnPorts) {
    const std::vector<std::string> outputs{"Midi Through", "TARN RQT-60 (12):out",
                                           "TARN RQT-60:out", "TARN RQT-60 (2):out",
                                           "TARN RQT-60 (2) MIDI 2"};
    const std::vector<std::string> inputs{"TARN RQT-60 (2):in", "TARN RQT-60:in",
                                          "TARN RQT-60 (12):in", "TARN RQT-60 (2) MIDI 2"};
    const std::vector<CopyDiscovery> copies = DiscoverEveryCopy(outputs, inputs);
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[0].copy, 1);
    EXPECT_EQ(copies[0].found.outputPort, "TARN RQT-60:out");
    EXPECT_EQ(copies[0].found.inputPort, "TARN RQT-60:in");
    EXPECT_EQ(copies[1].copy, 2);
    EXPECT_FALSE(copies[1].found.deviceFound());  // two of each: several devices
    EXPECT_EQ(copies[2].copy, 12);
    EXPECT_EQ(copies[2].found.outputPort, "TARN RQT-60 (12):out");
}

// Three devices at once, the second refusing update mode: the other two are updated, the table
// says which, and the exit status says not all were.
TEST(UpdateAllTest, UpdatesEveryDeviceAndTablesTheResults) {
    testing::MultiDeviceSystem system;
    VirtualMidiSystem& first = system.Add("TARN RQT-60", ShippedDevice());
    VirtualMidiSystem& second = system.Add("TARN RQT-60 (2)", ShippedDevice(true));
    VirtualMidiSystem& third = system.Add("TARN RQT-60 (3)", ShippedDevice());
    int opens = 0;
    const testing::CliResult r = testing::RunCliCaptured({"update", "--all"}, &system, &opens);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(opens, 1 + 3);  // the listing, then a client per device
    EXPECT_TRUE(HoldsTheImage(first));
    EXPECT_TRUE(HoldsTheImage(third));
    EXPECT_EQ(second.WithModel([](DeviceModel& m) { return m.CountRequests(RequestKind::Erase); }),
              0);

    // Each device's lines carry its copy; the table goes to stdout.
    EXPECT_NE(r.err.find("copy 2: error: Please set the Version update mode.\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("copy 3: 2/2 write 100%  262144 / 262144 bytes"), std::string::npos);
    const std::string header = "copy  port             result";
    ASSERT_EQ(r.out.rfind(header, 0), 0u) << r.out;
    const auto row = [&](int n) {
        const size_t at = r.out.find("\n   " + std::to_string(n) + "  ");
        return at == std::string::npos ? std::string()
                                       : r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
    };
    EXPECT_TRUE(row(1).starts_with("   1  TARN RQT-60      updated")) << r.out;
    EXPECT_NE(row(1).find("  262144  0:0"), std::string::npos) << r.out;  // bytes, time
    EXPECT_TRUE(row(1).ends_with("  yes")) << r.out;                      // read back
    EXPECT_TRUE(
        row(2).starts_with("   2  TARN RQT-60 (2)  failed: Please set the Version update mode."))
        << r.out;
    EXPECT_NE(row(2).find("mode.       0  0:0"), std::string::npos) << r.out;
    EXPECT_TRUE(row(2).ends_with("  -")) << r.out;
    EXPECT_TRUE(row(3).starts_with("   3  TARN RQT-60 (3)  updated")) << r.out;
}

// A device whose copy slot another program holds is left to it; with no device at all the exit
// status is 3.
TEST(UpdateAllTest, SkipsADeviceWhoseCopyIsRunningAndNeedsOneDevice) {
    testing::MultiDeviceSystem system;
    system.Add("TARN RQT-60", ShippedDevice());
    VirtualMidiSystem& second = system.Add("TARN RQT-60 (2)", ShippedDevice());
    const InstanceSlot held = InstanceSlot::Claim(1, testing::TestSlotBaseName());
    ASSERT_TRUE(held.held());
    const testing::CliResult r = testing::RunCliCaptured({"update", "--all", "-q"}, &system);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err, "");  // -q: the skip is no error
    EXPECT_NE(r.out.find("   1  TARN RQT-60      skipped: its copy is running"), std::string::npos)
        << r.out;
    EXPECT_TRUE(HoldsTheImage(second));

    VirtualMidiSystem::Options others;
    others.outputPorts = {"Midi Through", "Synth"};
    others.inputPorts = {"Midi Through"};
    VirtualMidiSystem none(DeviceModel{}, others);
    const testing::CliResult empty = testing::RunCliCaptured({"update", "--all"}, &none);
    EXPECT_EQ(empty.exitCode, 3);
    EXPECT_EQ(
        empty.err,
        "error: No device found.\nnote: looked for MIDI ports whose names contain \"TARN RQT-60\" "
        "or \"TARN RQT-60 (n)\", n from 2 to 20\n");
    EXPECT_EQ(empty.out, "");
}

}  // namespace
}  // namespace rqt60
