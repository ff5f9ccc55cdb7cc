/*
 * Holds what the commands share around a MIDI system: the limits for opening one, the port-count
 * check and the ways out. NoMidiSystem leaves through CloseSystemOrExit as well, with a bound of
 * zero, so a failed open and a finished run end on the same path. That path hands the status to
 * CloseOrExit together with the note for a system that hangs.
 */
#include "cli/cli_midi_system.h"

#include "cli/cli_texts.h"
#include "cli/stop_report.h"
#include "discovery/discovery.h"
#include "midi/close_or_exit.h"

namespace rqt60 {

int CloseSystemOrExit(const Console& console, MidiSystem& system, int status,
                      std::chrono::milliseconds bound) {
    return CloseOrExit(
        system, status,
        [&console] {
            console.lines.Release();
            console.Note(kMidiSystemHangsText);
        },
        bound);
}

bool PortCountRuleDisables(const MidiSystem& system, const std::vector<std::string>& outputs,
                           const std::vector<std::string>& inputs) {
    // Both have to hold: with a system the rule does not apply to, the port counts are ignored.
    return PortCountRuleApplies(system) &&
           PortCountRule(outputs.size(), inputs.size()) == CommandDecision::Disable;
}

int NoMidiSystem(const Console& console, MidiSystem& system, const MidiOpenFailure& why,
                 const InterruptSource& interrupt) {
    // Ends at once: a server that did not answer the open will not answer its close either.
    constexpr std::chrono::milliseconds kNoWait{0};
    if (why.interrupted) {
        // Taken once, because the same signal gives both the printed line and the exit status.
        const int signal = interrupt.Take();
        console.lines.Print(StoppedLine(signal, kDeviceUnchangedText));
        return CloseSystemOrExit(console, system, StoppedExit(signal), kNoWait);
    }
    console.Error(why.summary);
    console.Note(why.details);
    return CloseSystemOrExit(console, system, CliExit::kNoMidiSystem, kNoWait);
}

MidiOpenLimits OpenLimits(const InterruptSource& interrupt) {
    MidiOpenLimits limits;
    limits.interrupt = interrupt.handle;
    return limits;
}

}  // namespace rqt60
