#include "app/discovery_view.h"

#include "app/window_texts.h"
#include "update/message_texts.h"

namespace rqt60 {

DiscoveryView ViewOf(const DiscoveryOutcome& outcome, std::string_view lineBreak,
                     const std::string* noSystemWhy, const std::string& heldBy) {
    DiscoveryView view;
    view.message = DeviceMessageLines(outcome.deviceMessage, lineBreak);
    // With no MIDI system open, a second line under "No device found." says what was tried.
    if (noSystemWhy != nullptr) view.message += std::string(lineBreak) + *noSystemWhy;
    // A device another program's run holds (found under this copy's name since an unplug
    // renumbered the ports, say) is not this copy's to run.
    if (!heldBy.empty()) {
        view.message = view.message.substr(0, view.message.find(lineBreak)) +
                       std::string(lineBreak) + FormatText(kDeviceInUseFormat, {heldBy});
        view.commands = DiscoveryView::Commands::Off;
        view.offReason = kOffDeviceInUseText;
        return view;
    }
    // Discovery turns the commands off only when it finds more than one device.
    if (outcome.commands == CommandDecision::Enable) view.commands = DiscoveryView::Commands::On;
    if (outcome.commands == CommandDecision::Disable) {
        view.commands = DiscoveryView::Commands::Off;
        view.offReason = kOffMultipleDevicesText;
    }
    return view;
}

std::optional<std::string> PortCountOffReason(const MidiSystem& midi, MidiSystemHolder* holder,
                                              size_t outputCount, size_t inputCount) {
    if (holder ? !holder->isOpen() : !midi.opened())
        return NoMidiSystemReason(holder ? holder->whyNone() : "");
    if (PortCountRuleApplies(midi) &&
        PortCountRule(outputCount, inputCount) == CommandDecision::Disable)
        return std::string(kOffTooFewPortsText);
    return std::nullopt;
}

}  // namespace rqt60
