/*
 * Chooses the device's output and input port by searching both name lists for one pattern, and
 * turns the two match counts into a message and a decision about the commands. The port count rule
 * is a separate step for the caller to apply on top.
 */
#include "discovery/discovery.h"

#include "midi/midi_backends.h"

namespace rqt60 {

// Copy 1's pattern is also a substring of "TARN RQT-60 (2)", so with ports of both copies in each
// list it counts two a side.
std::string DeviceNamePattern(int instanceNumber, std::string_view deviceName) {
    std::string pattern(deviceName);
    if (instanceNumber != 1) pattern += " (" + std::to_string(instanceNumber) + ")";
    return pattern;
}

namespace {

struct Matches {
    int count = 0;
    int last = -1;
};

Matches CountMatches(const std::vector<std::string>& names, const std::string& pattern) {
    Matches m;
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i].find(pattern) != std::string::npos) {
            ++m.count;
            m.last = static_cast<int>(i);
        }
    }
    return m;
}

}  // namespace

DiscoveryOutcome DiscoverDevice(const std::vector<std::string>& outputNames,
                                const std::vector<std::string>& inputNames, int instanceNumber) {
    DiscoveryOutcome outcome;
    outcome.pattern = DeviceNamePattern(instanceNumber);
    const Matches out = CountMatches(outputNames, outcome.pattern);
    const Matches in = CountMatches(inputNames, outcome.pattern);
    outcome.outputMatches = out.count;
    outcome.inputMatches = in.count;
    outcome.lastOutputMatch = out.last;
    outcome.lastInputMatch = in.last;

    // Ports are selected only for one match per side; 2 outputs with 1 input select nothing and
    // leave the commands as they were.
    if (out.count == 1 && in.count == 1) {
        outcome.selectedOutput = out.last;
        outcome.selectedInput = in.last;
        outcome.outputPort = outputNames[static_cast<size_t>(out.last)];
        outcome.inputPort = inputNames[static_cast<size_t>(in.last)];
        outcome.deviceMessage = kDeviceFoundText;
        outcome.commands = CommandDecision::Enable;
    } else if (out.count >= 2 && in.count >= 2) {
        outcome.deviceMessage = kMultipleDevicesText;
        outcome.commands = CommandDecision::Disable;
    } else {
        // One side alone counting two or more is not "multiple devices": both must.
        outcome.deviceMessage = kNoDeviceText;
        outcome.commands = CommandDecision::Unchanged;
    }
    return outcome;
}

bool PortCountRuleApplies(const MidiSystem& system) {
    return HasPortOfItsOwn(system);
}

CommandDecision PortCountRule(size_t outputCount, size_t inputCount) {
    return (outputCount == 1 || inputCount == 0) ? CommandDecision::Disable
                                                 : CommandDecision::Unchanged;
}

std::string DeviceMessageLines(std::string_view message, std::string_view lineBreak) {
    std::string text;
    for (size_t at = 0;;) {
        const size_t end = message.find("\r\n", at);
        // On the last piece end is npos, and substr clamps the count to what remains. The space
        // before the break stays, so an empty lineBreak gives "Device found. Ready for update."
        text += message.substr(at, end - at);
        if (end == std::string_view::npos) return text;
        text += lineBreak;
        at = end + 2;
    }
}

}  // namespace rqt60
