// Finding the device's pair of ports by name. UI-free: the dialog and the CLI enumerate the
// ports, hand the names over, and apply the outcome to whatever they show.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "device/rqt60_profile.h"
#include "midi/midi_system.h"

namespace rqt60 {

// Device discovery's device message; "\r\n" breaks it into two lines.
inline constexpr std::string_view kDeviceFoundText = "Device found. \r\nReady for update.";
inline constexpr std::string_view kMultipleDevicesText =
    "Multiple devices found. \r\nConnect only one device.";
inline constexpr std::string_view kNoDeviceText = "No device found.";

// What happens to Execute and Version Check.
enum class CommandDecision { Enable, Disable, Unchanged };

struct DiscoveryOutcome {
    std::string pattern;
    int outputMatches = 0;
    int inputMatches = 0;
    int lastOutputMatch = -1;  // position in the list, -1 when nothing matched
    int lastInputMatch = -1;
    int selectedOutput = -1;  // set only when exactly one device was found
    int selectedInput = -1;
    // The selected ports' names: Execute and Version Check open the ports by these names, so a
    // list that changed since (a device unplugged, another plugged in) never opens another port.
    std::string outputPort;
    std::string inputPort;
    std::string deviceMessage;
    CommandDecision commands = CommandDecision::Unchanged;

    bool deviceFound() const { return selectedOutput >= 0 && selectedInput >= 0; }
};

// The device message breaks its lines with "\r\n"; each front end wants its own break there (a
// terminal or Qt "\n", one line "").
std::string DeviceMessageLines(std::string_view message, std::string_view lineBreak);

// "TARN RQT-60" for copy 1, "TARN RQT-60 (n)" for copy n: the device profile's name.
std::string DeviceNamePattern(int instanceNumber, std::string_view deviceName = kRqt60Profile.name);

// Matches the pattern of `instanceNumber` (case-sensitive substring) against both lists, in
// their index order, and decides.
DiscoveryOutcome DiscoverDevice(const std::vector<std::string>& outputNames,
                                const std::vector<std::string>& inputNames, int instanceNumber);

// Applied after every discovery, overriding it: a machine whose only output port is one entry,
// or that has no input port, cannot run the commands.
CommandDecision PortCountRule(size_t outputCount, size_t inputCount);
// The rule stands for "only the built-in port is there": it applies where the MIDI system has a
// port of its own (ALSA's "Midi Through"); a JACK server has none, so there a lone output can be
// the device, and so has the in-process device's system.
bool PortCountRuleApplies(const MidiSystem& system);

// Lists port names in index order from one snapshot of the port list: a list that changes while
// it is read cannot mix two states, and a listing costs one walk over the ports, not one per
// port.
template <typename Port>
std::vector<std::string> ListPortNames(Port& port) {
    return port.GetPortNames();
}

}  // namespace rqt60
