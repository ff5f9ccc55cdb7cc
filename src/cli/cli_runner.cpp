/*
 * Carries a command line through to an exit status. RunCli parses, loads the firmware, opens the
 * log and sets up the interrupt source, then claims a copy slot and opens a MIDI system; with
 * --all it skips the slot and hands over to UpdateAll. RunOnSystem lists the ports and settles
 * which pair to use, RunProcedure runs the command on a worker while the calling thread waits, and
 * a Finish function turns the joined run into output and a status. They share one Console, whose
 * images and copy must be filled in before these steps read them.
 */
#include "cli/cli_runner.h"

#include <optional>

#include "cli/cli_firmware.h"
#include "cli/cli_json.h"
#include "cli/cli_midi_system.h"
#include "cli/cli_options.h"
#include "cli/cli_texts.h"
#include "cli/console.h"
#include "cli/console_display.h"
#include "cli/console_lines.h"
#include "cli/device_run.h"
#include "cli/interrupt_watch.h"
#include "cli/log_file.h"
#include "cli/port_choice.h"
#include "cli/report_lines.h"
#include "cli/stop_report.h"
#include "cli/update_all.h"
#include "cli/update_record.h"
#include "cli/worker_wait.h"
#include "device/shipped_device.h"
#include "discovery/discovery.h"
#include "midi/midi_in_port.h"
#include "midi/midi_out_port.h"
#include "midi/virtual/virtual_midi_system.h"
#include "update/firmware_image.h"
#include "update/message_texts.h"
#include "update/verify_flash.h"

namespace rqt60 {

namespace {

// An asterisk marks a name that contains pattern, and the number is the index that --port accepts.
// Even a size_t of 20 digits makes a prefix of 26 characters plus the final zero, which fits in
// head.
void PrintPortList(std::FILE* out, std::string_view title, const std::vector<std::string>& names,
                   const std::string& pattern) {
    PrintLine(out, title);
    if (names.empty()) PrintLine(out, "       " + std::string(kNoPortsText));
    for (size_t i = 0; i < names.size(); ++i) {
        const bool match = names[i].find(pattern) != std::string::npos;
        char head[32];
        std::snprintf(head, sizeof head, "  %c %2zu  ", match ? '*' : ' ', i);
        PrintLine(out, head + names[i]);
    }
}

struct PortLists {
    std::vector<std::string> outputs;
    std::vector<std::string> inputs;
};

// The two port objects serve only for listing and are gone when this returns. Positions in the
// vectors are the indices that list shows.
PortLists ListPorts(MidiSystem& system) {
    CMidiOutPort out(system);
    CMidiInPort in(system);
    return {ListPortNames(out), ListPortNames(in)};
}

// The lines and the exit status after a run has been joined; `signal` is the one that stopped
// it, 0 when it ended by itself.
int FinishUpdate(const Console& console, const DeviceRun& run, const PortChoice& ports,
                 int signal) {
    const CliOptions& options = console.options;
    UpdateRecord record = RecordRun(run, signal != 0, options.verify);
    record.copy = console.copy;
    record.output = ports.output;
    record.input = ports.input;
    // Printed before the switch, so --json yields a record for a stopped or failed run as well.
    if (options.json) PrintLine(console.env.out, UpdateJson(record));
    switch (record.result) {
        case UpdateRecord::Result::Stopped:
            console.lines.Print(StoppedLine(signal, DeviceStateText(record.left)));
            return StoppedExit(signal);
        case UpdateRecord::Result::Updated:
            if (!options.json) PrintLine(console.env.out, MessageText(Text::kUpdateCompleted));
            if (!options.quiet) console.lines.Print(UpdateSummaryLine(record));
            // Written, but nothing proves the flash holds the image.
            return UpdateRecord::Unreadable(record.unverified) ? CliExit::kNotVerified
                                                               : CliExit::kDone;
        case UpdateRecord::Result::Current:
            if (!options.json) PrintLine(console.env.out, kAlreadyCurrentText);
            return CliExit::kAlreadyCurrent;
        default:
            break;
    }
    // What is left here ends with kFailed whatever the lines below say; they only explain it.
    const std::optional<RunOutcome>& outcome = run.display().outcome();
    if (!outcome) {
        console.Error(kNoResultText);
    } else if (outcome->text == Text::kReadsUnanswered &&
               run.display().stageReached() == RunStage::Compare) {
        console.Note(kComparisonFailedNote);  // not a read-back of what was written
    }
    // Failed once the device was in update mode: what state it is left in, and what ends it;
    // not when it refused update mode, or the request never went out.
    const std::optional<RunStage> reached = run.display().stageReached();
    const bool neverEntered =
        reached == RunStage::UpdateMode && outcome &&
        (outcome->text == Text::kSetUpdateMode || outcome->text == Text::kCantOpenMidiOut);
    if (const DeviceState left = StateAfterStop(CliCommand::Update, reached);
        left != DeviceState::Unchanged && !neverEntered)
        console.Note(DeviceStateText(left));
    return CliExit::kFailed;
}

int FinishVerify(const Console& console, const DeviceRun& run, const PortChoice& ports,
                 int signal) {
    const std::optional<RunOutcome>& outcome = run.display().outcome();
    VerifyFacts facts;
    facts.copy = console.copy;
    facts.output = ports.output;
    facts.input = ports.input;
    facts.findings = run.findings();
    // The order counts: a stop outranks whatever was found, and differences are looked at only
    // when the run did not succeed. The last branch sets facts.error and leaves facts.result at
    // its initial value, for the default of the switch below. So a failed run with
    // findings.differing at 3 exits with 1, and one with 0 there exits with 5.
    if (signal != 0) {
        facts.result = VerifyFacts::Result::Stopped;
    } else if (outcome && outcome->kind == RunOutcome::Kind::Succeeded) {
        facts.result = VerifyFacts::Result::Equal;
    } else if (facts.findings.differing > 0) {
        facts.result = VerifyFacts::Result::Differs;
    } else {
        facts.error = outcome ? MessageText(outcome->text) : kNoResultText;
    }
    if (console.options.json) PrintLine(console.env.out, VerifyJson(facts));
    if (signal != 0) {
        console.lines.Print(StoppedLine(signal, kDeviceUnchangedText));
        return StoppedExit(signal);
    }
    // What the comparison found is the command's output, equal or not; the exit status and the
    // error line on stderr tell them apart.
    if (facts.findings.blocks > 0 && !console.options.json)
        PrintLine(console.env.out, FindingsLine(facts.findings));
    if (!outcome) console.Error(kNoResultText);
    switch (facts.result) {
        case VerifyFacts::Result::Equal:
            return CliExit::kDone;
        case VerifyFacts::Result::Differs:
            return CliExit::kFailed;
        default:
            return CliExit::kNotVerified;  // it could not be compared
    }
}

int FinishVersion(const Console& console, const DeviceRun& run, const PortChoice& ports,
                  int signal) {
    // Unlike the other two Finish functions, this one prints no JSON for a stopped run.
    if (signal != 0) {
        console.lines.Print(StoppedLine(signal, kDeviceUnchangedText));
        return StoppedExit(signal);
    }
    const std::optional<VersionReport>& report = run.display().versionReport();
    const std::optional<RunOutcome>& outcome = run.display().outcome();
    if (outcome && outcome->kind == RunOutcome::Kind::Succeeded && report) {
        PrintLine(console.env.out, console.options.json ? VersionJson(console.copy, ports.output,
                                                                      ports.input, *report)
                                                        : VersionReportLines(*report));
        return CliExit::kDone;
    }
    // Covers a run without an outcome, and one whose outcome is not a failure but which brought no
    // report. A Failed outcome gets no further line here.
    if (!outcome || outcome->kind != RunOutcome::Kind::Failed) console.Error(kNoResultText);
    return CliExit::kFailed;
}

// Runs one procedure on a worker, as Execute or Version Check does, and ends it as closing the
// window does when interrupted.
int RunProcedure(const Console& console, MidiSystem& system, const PortChoice& ports,
                 const InterruptSource& interrupt) {
    const CliOptions& options = console.options;
    // A signal may have come while the MIDI system opened or the ports were listed; it is taken
    // here, before a worker exists.
    if (interrupt.Pending()) {  // nothing sent yet
        const int signal = interrupt.Take();
        console.lines.Print(StoppedLine(signal, kDeviceUnchangedText));
        return StoppedExit(signal);
    }

    DeviceRun::Settings settings;
    settings.images = console.images;
    settings.command = options.command;
    settings.verify = options.verify;
    settings.force = options.force;
    settings.timing = console.env.timing;
    // Also true for --log without -v: the run then traces its messages for the file.
    settings.verbose = TracesMessages(options);
    settings.display.quiet = options.quiet;
    settings.display.waitNoteAfter = console.env.waitNoteAfter;
    settings.holder = DeviceLockHolder("rqt60-cli", console.copy);
    DeviceRun run(system, console.lines, settings);
    // verify tells "it differs" (1) from "it could not be compared" (5).
    const int failedExit =
        options.command == CliCommand::Verify ? CliExit::kNotVerified : CliExit::kFailed;
    std::string reason;
    // Open returns 0 for success and otherwise the number of a message text, so this branch is the
    // failure.
    if (const int failed = run.Open(ports.output, ports.input, &reason)) {
        console.Error(MessageText(failed));
        console.Note(reason);
        return failedExit;
    }
    // The worker reports its end through this counter. It is declared after run and destroyed
    // before it, so once Start has succeeded, Join has to come before any return.
    DoneCounter done;
    if (!done.ok() || !run.Start(done)) {
        console.Error(kCannotStartRunText);
        return CliExit::kFailed;
    }
    // Lets the waiting thread call NoteLongWait at intervals, so a silent device leads to a note.
    // The lambda refers to run, which outlives the wait.
    const WaitTick tick{WaitNoteInterval(console.env.waitNoteAfter),
                        [&run] { run.NoteLongWait(); }};
    // False means the interrupt came before the worker was done. Interrupt asks the run to stop
    // and Join waits until it has; the Finish functions read what the worker left behind, so they
    // must come after Join.
    const bool ended = WaitForWorkers(done, 1, interrupt, &tick);
    if (!ended) run.Interrupt();
    run.Join();
    console.lines.Release();

    // Taken only when the wait was cut short. A signal that arrives after the worker is done
    // leaves this at 0, and the command reports its real result: a completed update is not called
    // stopped.
    const int signal = ended ? 0 : interrupt.Take();
    switch (options.command) {
        case CliCommand::Update:
            return FinishUpdate(console, run, ports, signal);
        case CliCommand::Verify:
            return FinishVerify(console, run, ports, signal);
        default:
            return FinishVersion(console, run, ports, signal);
    }
}

// Everything after the MIDI system opened: list, or find the device and run the command.
int RunOnSystem(const Console& console, MidiSystem& system, const InterruptSource& interrupt) {
    const CliOptions& options = console.options;
    const std::string pattern = DeviceNamePattern(console.copy);
    // Listed once: discovery, the list output and --port all work on these two vectors, so an
    // index means the same port in each of them.
    const auto [outputs, inputs] = ListPorts(system);
    const DiscoveryOutcome found = DiscoverDevice(outputs, inputs, console.copy);
    const std::string message = DeviceMessageLines(found.deviceMessage, "\n");

    if (options.command == CliCommand::List && options.json) {
        PrintLine(console.env.out,
                  ListJson({console.copy, pattern, system.name(), outputs, inputs, found}));
        return found.deviceFound() ? CliExit::kDone : CliExit::kNoSingleDevice;
    }
    if (options.command == CliCommand::List) {
        PrintLine(console.env.out, FormatText(kListHeaderFormat, {std::to_string(console.copy),
                                                                  pattern, system.name()}));
        PrintPortList(console.env.out, kMidiOutTitle, outputs, pattern);
        PrintPortList(console.env.out, kMidiInTitle, inputs, pattern);
        PrintLine(console.env.out, message);
        return found.deviceFound() ? CliExit::kDone : CliExit::kNoSingleDevice;
    }

    // Starts with the pair from discovery and no error. --port replaces it whole, and so works
    // even when discovery found no single device.
    PortChoice ports{found.outputPort, found.inputPort, {}};
    if (!options.port.empty()) {
        ports = ChoosePortsByHand(options.port, outputs, inputs);
        if (!ports.error.empty()) {
            console.Error(ports.error);
            return CliExit::kNoSingleDevice;
        }
    } else if (!found.deviceFound()) {
        console.Error(message);
        if (found.deviceMessage == kMultipleDevicesText) {
            console.Note(kChooseOneDeviceNote);
            return CliExit::kNoSingleDevice;
        }
        console.Note(FormatText(kCopyLookedForFormat, {std::to_string(console.copy), pattern}));
        // Only for a copy number this run picked itself. If slot 1 was taken, the run became copy
        // 2, say, and looked for that copy's port names, which may be why it found nothing. When
        // HeldBy returns an empty text, a general note stands in for the holder's name.
        if (options.instance == 0 && console.copy > 1) {
            const std::string first = InstanceSlot::HeldBy(1, console.env.slotBaseName);
            console.Note(first.empty() ? std::string(kLowerCopiesRunNote)
                                       : FormatText(kFirstCopyHeldFormat, {first}));
        }
        return CliExit::kNoSingleDevice;
    }
    // Checked after the ports are chosen, so it binds --port too; list has returned by then and is
    // not affected.
    if (PortCountRuleDisables(system, outputs, inputs)) {
        console.Error(kPortCountRuleText);
        return CliExit::kNoSingleDevice;
    }
    return RunProcedure(console, system, ports, interrupt);
}

}  // namespace

// The device and both its ports get the same name. RunCli passes the slot's name pattern, so
// RunOnSystem can find the simulated device by ordinary discovery, without a branch for it.
std::unique_ptr<MidiSystem> MakeSimulatedSystem(const std::string& portName) {
    VirtualMidiSystem::Options options;
    options.deviceName = portName;
    options.inputPorts = {portName};
    options.outputPorts = {portName};
    return std::make_unique<VirtualMidiSystem>(ShippedDevice(), std::move(options));
}

int RunCli(std::span<const std::string> args, const CliEnvironment& env) {
    const ParsedCommandLine parsed = ParseCommandLine(args);
    if (!parsed.ok()) {
        const std::string line = FormatText(kErrorLineFormat, {parsed.error});
        std::fprintf(env.err, "%s\n%s\n", line.c_str(), CliUsage().c_str());
        return CliExit::kUsage;
    }
    const CliOptions& options = parsed.options;
    if (options.command == CliCommand::Help) {
        std::fputs(CliHelpText().c_str(), env.out);
        return CliExit::kDone;
    }
    // Before anything opens: images that fail their checks never reach a device.
    std::string firmwareError;
    // Help has been answered by now, so it works even when the images do not load. --version comes
    // after, because its text describes the loaded set.
    const std::optional<FirmwareSet> firmware = LoadCliFirmware(options, &firmwareError);
    if (!firmware) {
        const std::string line = FormatText(kErrorLineFormat, {firmwareError});
        std::fprintf(env.err, "%s\n", line.c_str());
        return CliExit::kUsage;
    }
    if (options.command == CliCommand::ShowVersion) {
        std::fputs(CliVersionText(*firmware).c_str(), env.out);
        return CliExit::kDone;
    }

    // Before anything is sent, so that a log asked for is one the run can keep.
    LogFile log;
    if (!options.logFile.empty()) {
        std::string why;
        log = LogFile::Create(options.logFile, &why);
        if (!log.open()) {
            const std::string line = FormatText(
                kErrorLineFormat, {FormatText(kCliLogUnopenedFormat, {options.logFile, why})});
            std::fprintf(env.err, "%s\n", line.c_str());
            return CliExit::kUsage;
        }
    }

    // Before any thread starts, so that on Linux every thread inherits the blocked SIGINT and
    // SIGTERM.
    std::optional<InterruptWatch> watch;
    InterruptSource interrupt{env.interrupt, nullptr, env.interruptSignal};
    // list gets no watch, and a handle supplied by the caller is used as it is. Otherwise the
    // source points into watch, which is why watch is declared in the outer scope and lives until
    // RunCli returns.
    if (options.command != CliCommand::List && interrupt.handle == kNoWaitable) {
        watch.emplace();
        interrupt = {watch->handle(), &*watch, SIGINT};
    }
    ConsoleLines lines(env.err, env.terminal, 1, env.columns);
    // Declared after log and lines, and so destroyed before both of them.
    const LogKeeping keeping(log, options.logFile, lines, options.verbose);
    Console console{env, options, lines};
    console.images = firmware->Lookup();
    // Once the MIDI system is known: the in-process device takes any image.
    const auto refusesTestFirmware = [&](const MidiSystem& system) {
        if (!RefusesTestFirmware(options, *firmware, system)) return false;
        console.Error(kTestFirmwareRefusedText);
        console.Note(kTestFirmwareAllowNote);
        return true;
    };

    if (options.all) {  // no slot of its own: each device's copy gets its slot
        MidiOpenFailure why;
        const std::unique_ptr<MidiSystem> system =
            env.openMidiSystem(options.midi, &why, OpenLimits(interrupt));
        // The opener has to return an object even on failure, because opened() is asked without a
        // null check; a replacement for env.openMidiSystem must keep to that.
        if (!system->opened()) return NoMidiSystem(console, *system, why, interrupt);
        if (refusesTestFirmware(*system))
            return CloseSystemOrExit(console, *system, CliExit::kUsage);
        const PortLists ports = ListPorts(*system);
        // UpdateAll is an argument here, so it has run to its end before the close and its time
        // bound begin.
        return CloseSystemOrExit(
            console, *system, UpdateAll(console, *system, ports.outputs, ports.inputs, interrupt));
    }

    // Declared before system and so destroyed after it: the slot object is still there while the
    // MIDI system closes.
    const InstanceSlot slot = options.instance != 0
                                  ? InstanceSlot::Claim(options.instance, env.slotBaseName)
                                  : InstanceSlot::ClaimLowestFree(env.slotBaseName);
    if (!slot.held()) {
        if (options.instance != 0) {
            console.Error(FormatText(kCopyRunningFormat,
                                     {std::to_string(options.instance),
                                      InstanceSlotName(options.instance, env.slotBaseName)}));
        } else {
            console.Error(InstanceLimitText());
        }
        return CliExit::kFailed;
    }

    // RunOnSystem and the steps after it read the copy for port names, records and the device
    // lock, so it has to be set before they run.
    console.copy = slot.number();
    const std::string pattern = DeviceNamePattern(slot.number());
    MidiOpenFailure why;
    const std::unique_ptr<MidiSystem> system =
        options.simulate ? MakeSimulatedSystem(pattern)
                         : env.openMidiSystem(options.midi, &why, OpenLimits(interrupt));
    if (!system->opened()) return NoMidiSystem(console, *system, why, interrupt);
    // Whether test images are refused depends on the system that opened, so this cannot come
    // earlier. No procedure has started yet, but the system still goes through the bounded close.
    if (refusesTestFirmware(*system)) return CloseSystemOrExit(console, *system, CliExit::kUsage);

    return CloseSystemOrExit(console, *system, RunOnSystem(console, *system, interrupt));
}

}  // namespace rqt60
