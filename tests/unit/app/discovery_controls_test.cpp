// Device discovery as the window shows it: the device message, the hidden lists' selection,
// and Execute / Version Check after discovery and the port-count rule.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <ostream>

#include "dialog_rig.h"
#include "discovery/device_lock.h"
#include "midi/midi_backends.h"

namespace rqt60::test {
namespace {

struct DiscoveryCase {
    const char* name;
    std::vector<std::string> outputs;
    std::vector<std::string> inputs;
    int instance;
    const char* message;  // as the control shows it: lines joined by a line feed
    bool commandsOn;      // Execute and Version Check
    int selectedOut, selectedIn;
};

// Test output names the case instead of dumping its bytes.
void PrintTo(const DiscoveryCase& c, std::ostream* os) {
    *os << c.name;
}

const char* const kFound = "Device found. \nReady for update.";
const char* const kMultiple = "Multiple devices found. \nConnect only one device.";
const char* const kNone = "No device found.";
const std::string kThrough = "Midi Through Port-0";
const std::string kDev = "TARN RQT-60";
const std::string kDev2 = "TARN RQT-60 (2)";

class DiscoveryOnControls : public ::testing::TestWithParam<DiscoveryCase> {};

TEST_P(DiscoveryOnControls, ShowsOutcomeAfterStartAndRescan) {
    const DiscoveryCase& c = GetParam();
    VirtualMidiSystem::Options options;
    options.standsFor = FindMidiBackend("alsa");  // the port-count rule is ALSA's
    options.outputPorts = c.outputs;
    options.inputPorts = c.inputs;
    DialogRig rig(options, DeviceModel{}, c.instance);

    for (int pass = 0; pass < 2; ++pass) {  // at start-up, then after Rescan Device
        SCOPED_TRACE(pass == 0 ? "start-up" : "rescan");
        EXPECT_EQ(rig.text(ControlId::kDeviceMessage), QString::fromLatin1(c.message));
        EXPECT_EQ(rig.enabled(ControlId::kExecute), c.commandsOn);
        EXPECT_EQ(rig.enabled(ControlId::kVersionCheck), c.commandsOn);
        EXPECT_TRUE(rig.enabled(ControlId::kRescan));
        EXPECT_EQ(rig.list(ControlId::kMidiOutList)->count(), static_cast<int>(c.outputs.size()));
        EXPECT_EQ(rig.list(ControlId::kMidiInList)->count(), static_cast<int>(c.inputs.size()));
        EXPECT_EQ(rig.list(ControlId::kMidiOutList)->currentIndex(), c.selectedOut);
        EXPECT_EQ(rig.list(ControlId::kMidiInList)->currentIndex(), c.selectedIn);
        EXPECT_TRUE(rig.list(ControlId::kMidiOutList)->isHidden());
        EXPECT_TRUE(rig.list(ControlId::kMidiInList)->isHidden());
        QTest::mouseClick(rig.dialog.Control(ControlId::kRescan), Qt::LeftButton);
    }
}

// What the window adds to discovery's own rules: the lists, the selection, the message and the
// commands, after discovery and the port-count rule.
INSTANTIATE_TEST_SUITE_P(
    Table, DiscoveryOnControls,
    ::testing::Values(
        DiscoveryCase{"OneDevice", {kThrough, kDev}, {kThrough, kDev}, 1, kFound, true, 1, 1},
        DiscoveryCase{"TwoDevicesSeenByCopy1",
                      {kDev, kDev2, kThrough},
                      {kDev2, kDev},
                      1,
                      kMultiple,
                      false,
                      -1,
                      -1},
        DiscoveryCase{
            "OnlyOutputIsDeviceRuleWins", {kDev}, {kThrough, kDev}, 1, kFound, false, 0, 1},
        DiscoveryCase{"NoInputPort", {kThrough, kDev}, {}, 1, kNone, false, -1, -1},
        DiscoveryCase{
            "NoneMatchingLeavesCommands", {kThrough, "Synth"}, {kThrough}, 1, kNone, true, -1, -1}),
    [](const ::testing::TestParamInfo<DiscoveryCase>& info) { return info.param.name; });

// The device message follows the machine's ports without Rescan Device: a device plugged in is
// found, one unplugged is no longer.
TEST(DiscoveryOnControls, FollowsPlugAndUnplugByItself) {
    VirtualMidiSystem::Options options;
    options.standsFor = FindMidiBackend("alsa");
    options.outputPorts = {kThrough};
    options.inputPorts = {kThrough};
    DialogRig rig(options);
    EXPECT_EQ(rig.text(ControlId::kDeviceMessage), QString::fromLatin1(kNone));
    EXPECT_FALSE(rig.enabled(ControlId::kExecute));

    rig.midi.ReplacePorts({kThrough, kDev}, {kThrough, kDev});
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return rig.text(ControlId::kDeviceMessage) == QString::fromLatin1(kFound); }, 5000));
    EXPECT_TRUE(rig.enabled(ControlId::kExecute));
    EXPECT_EQ(rig.list(ControlId::kMidiOutList)->currentText().toStdString(), kDev);

    rig.midi.ReplacePorts({kThrough}, {kThrough});
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return rig.text(ControlId::kDeviceMessage) == QString::fromLatin1(kNone); }, 5000));
    EXPECT_FALSE(rig.enabled(ControlId::kExecute));  // the port-count rule: one output left
}

// A JACK server has no port of its own: its only output may be the device, and the commands stay
// on; on ALSA the lone output can only be "Midi Through".
TEST(DiscoveryOnControls, PortCountRuleAppliesOnAlsaOnly) {
    for (const char* system : {"jack", "alsa"}) {
        SCOPED_TRACE(system);
        VirtualMidiSystem::Options options;
        options.standsFor = FindMidiBackend(system);
        options.outputPorts = {kDev};
        options.inputPorts = {kDev};
        DialogRig rig(options);
        EXPECT_EQ(rig.text(ControlId::kDeviceMessage), QString::fromLatin1(kFound));
        const bool on = std::string(system) == "jack";
        EXPECT_EQ(rig.enabled(ControlId::kExecute), on);
        EXPECT_EQ(rig.enabled(ControlId::kVersionCheck), on);
    }
}

// A device another program's run holds (another copy, or one of another session) is found but not
// this copy's to run: the message says who has it and the commands stay off until a rescan finds
// it free again.
TEST(DiscoveryOnControls, ADeviceAnotherProgramHoldsIsShownInUse) {
    VirtualMidiSystem::Options options = DeviceWithThroughPort();
    options.identityPrefix = "test:" + std::to_string(::getpid()) + ":window:";
    auto other = std::make_unique<DeviceLock>(
        DeviceLock::Take(options.identityPrefix + kDev, "rqt60-cli, copy 3, process 9"));
    ASSERT_TRUE(other->held());
    DialogRig rig(options);
    EXPECT_EQ(rig.text(ControlId::kDeviceMessage),
              QString::fromLatin1("Device found. \nIn use by rqt60-cli, copy 3, process 9."));
    EXPECT_FALSE(rig.enabled(ControlId::kExecute));
    EXPECT_FALSE(rig.enabled(ControlId::kVersionCheck));

    other.reset();
    QTest::mouseClick(rig.dialog.Control(ControlId::kRescan), Qt::LeftButton);
    EXPECT_EQ(rig.text(ControlId::kDeviceMessage), QString::fromLatin1(kFound));
    EXPECT_TRUE(rig.enabled(ControlId::kExecute));
}

}  // namespace
}  // namespace rqt60::test
