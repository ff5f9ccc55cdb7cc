/*
 * Checks how the MIDI port names are turned into a choice of device for a given copy number.
 * DiscoverDevice counts the names on each side that contain the copy's pattern, and from the two
 * counts come the selected ports, the message and the decision on the commands. PortCountRule is a
 * separate decision that looks only at how many ports exist, so the table checks both on the same
 * lists.
 */
#include "discovery/discovery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rqt60 {
namespace {

using Names = std::vector<std::string>;
using D = CommandDecision;

const std::string kFound(kDeviceFoundText);
const std::string kMultiple(kMultipleDevicesText);
const std::string kNone(kNoDeviceText);

// One row of the table: the port lists and copy number go in, the rest is expected. The selected
// values are indexes into their own list, and both are -1 unless each side has exactly one match.
struct Case {
    const char* what;
    Names outputs;
    Names inputs;
    int instance;
    int outputMatches, inputMatches;
    int selectedOutput, selectedInput;  // -1: none
    std::string message;
    D commands;
    D portCountRule;
};

TEST(DiscoveryTest, DecidesFromTheMatchCounts) {
    // Copy 1's pattern is contained in copy 2's name, so copy 1 matches both entries while copy 2
    // matches only its own. The message about several devices needs more than one match on both
    // sides; one against two counts as no device.
    const Names both{"TARN RQT-60", "TARN RQT-60 (2)"};
    // A case per row reads better than a field per line.
    // clang-format off
    const Case cases[] = {
        {"copy 1 sees both devices", both, both, 1, 2, 2, -1, -1, kMultiple, D::Disable,
         D::Unchanged},
        {"copy 2 sees only its own", both, both, 2, 1, 1, 1, 1, kFound, D::Enable, D::Unchanged},
        {"the device is the only output port", {"TARN RQT-60"}, {"Through", "TARN RQT-60"}, 1, 1,
         1, 0, 1, kFound, D::Enable, D::Disable},
        {"no input port at all", {"Through", "TARN RQT-60"}, {}, 1, 1, 0, -1, -1, kNone,
         D::Unchanged, D::Disable},
        {"no port at all", {}, {}, 1, 0, 0, -1, -1, kNone, D::Unchanged, D::Disable},
        {"one output match, two input matches", {"A", "TARN RQT-60"}, both, 1, 1, 2, -1, -1,
         kNone, D::Unchanged, D::Unchanged},
        {"two output matches, one input match", both, {"TARN RQT-60"}, 1, 2, 1, -1, -1, kNone,
         D::Unchanged, D::Unchanged},
        {"a longer name matches, case matters", {"x", "TARN RQT-60 MIDI 1", "tarn rqt-60 MIDI 1"},
         {"tarn rqt-60", "TARN RQT-60 MIDI 1", "y"}, 1, 1, 1, 1, 1, kFound, D::Enable,
         D::Unchanged},
        {"ports present, none matching", {"A", "B"}, {"C"}, 1, 0, 0, -1, -1, kNone, D::Unchanged,
         D::Unchanged},
        {"copy 3 ignores copy 1's device", {"A", "TARN RQT-60"}, {"TARN RQT-60"}, 3, 0, 0, -1, -1,
         kNone, D::Unchanged, D::Unchanged},
        {"copy 2 is not taken in by (20)", {"TARN RQT-60 (2)", "TARN RQT-60 (20)"},
         {"TARN RQT-60 (20)", "TARN RQT-60 (2)"}, 2, 1, 1, 0, 1, kFound, D::Enable, D::Unchanged},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DiscoveryOutcome o = DiscoverDevice(c.outputs, c.inputs, c.instance);
        EXPECT_EQ(o.outputMatches, c.outputMatches);
        EXPECT_EQ(o.inputMatches, c.inputMatches);
        EXPECT_EQ(o.selectedOutput, c.selectedOutput);
        EXPECT_EQ(o.selectedInput, c.selectedInput);
        // In each row either both ports are selected or neither is, so the output index alone
        // tells whether a device was found.
        EXPECT_EQ(o.deviceFound(), c.selectedOutput >= 0);
        EXPECT_EQ(o.deviceMessage, c.message);
        EXPECT_EQ(o.commands, c.commands);
        // Disable is expected with exactly one output port or with no input port, even in the row
        // where the device is found and the commands are enabled.
        EXPECT_EQ(PortCountRule(c.outputs.size(), c.inputs.size()), c.portCountRule);
    }
}

TEST(DiscoveryTest, RemembersTheLastMatchEvenWithoutSelection) {
    const DiscoveryOutcome o = DiscoverDevice({"TARN RQT-60 A", "x", "TARN RQT-60 B", "y"},
                                              {"TARN RQT-60 A", "TARN RQT-60 B", "z"}, 1);
    // The index is that of the last matching name, not of the last port: "y" and "z" come later
    // but do not match. Two matches on each side still leave nothing selected.
    EXPECT_EQ(o.lastOutputMatch, 2);
    EXPECT_EQ(o.lastInputMatch, 1);
    EXPECT_EQ(o.selectedOutput, -1);
}

TEST(DiscoveryTest, PatternCarriesTheInstanceNumberFromTwoOn) {
    EXPECT_EQ(DeviceNamePattern(1), "TARN RQT-60");
    // The closing bracket is part of the pattern, which keeps "(2)" from matching inside "(20)".
    EXPECT_EQ(DeviceNamePattern(2), "TARN RQT-60 (2)");
    EXPECT_EQ(DeviceNamePattern(20), "TARN RQT-60 (20)");
}

TEST(DiscoveryTest, PortCountRuleLeavesAnEmptyOutputListAlone) {
    // With no output and one input the rule changes nothing, while an empty input list disables
    // whatever the outputs are in the other cases, as with 3 and 0.
    EXPECT_EQ(PortCountRule(0, 1), D::Unchanged);
    EXPECT_EQ(PortCountRule(1, 3), D::Disable);
    EXPECT_EQ(PortCountRule(3, 0), D::Disable);
}

}  // namespace
}  // namespace rqt60
