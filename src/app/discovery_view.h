// What a window shows of a discovery, the same in the Qt window and the Windows dialog: the
// device message and what becomes of Execute and Version Check.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "discovery/discovery.h"
#include "midi/midi_system_holder.h"

namespace rqt60 {

struct DiscoveryView {
    // The device message, its lines joined by the control's line break.
    std::string message;
    // On; off with `offReason`; or as they were, where a command that is off says that no
    // device was found (the reason it had no longer holds).
    enum class Commands { On, Off, AsTheyWere };
    Commands commands = Commands::AsTheyWere;
    std::string_view offReason;
};

// `noSystemWhy`: why no MIDI system is open (MidiSystemHolder::whyNone), or nullptr when one is;
// `heldBy`: who holds the device found (DeviceLock::HeldBy), empty when nobody does.
DiscoveryView ViewOf(const DiscoveryOutcome& outcome, std::string_view lineBreak,
                     const std::string* noSystemWhy, const std::string& heldBy);

// After every discovery: why Execute and Version Check go off, or nothing when the port-count
// rule leaves them. With no MIDI system open (`holder` when there is one, else `midi` itself)
// the reason is the missing system, not the port count.
std::optional<std::string> PortCountOffReason(const MidiSystem& midi, MidiSystemHolder* holder,
                                              size_t outputCount, size_t inputCount);

}  // namespace rqt60
