#include "cli/cli_runner.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <optional>
#include <thread>

#include "cli/cli_options.h"
#include "cli/console_display.h"
#include "cli/interrupt_watch.h"
#include "midi/midi_in_port.h"
#include "midi/midi_out_port.h"
#include "midi/virtual/virtual_midi_system.h"
#include "update/host_link.h"
#include "discovery/discovery.h"
#include "update/firmware_image.h"
#include "update/message_texts.h"
#include "update/update_run.h"
#include "update/verify_flash.h"
#include "update/version_report.h"

namespace rqt60 {

namespace {

// The device message with line ends for a terminal: "\r\n" becomes "\n".
std::string PrintableMessage(std::string_view message) {
    std::string text;
    for (char c : message) {
        if (c != '\r') text += c;
    }
    return text;
}

void PrintError(std::FILE* err, std::string_view text) {
    std::fprintf(err, "error: %.*s\n", static_cast<int>(text.size()), text.data());
}

void PrintPortList(std::FILE* out, const char* title, const std::vector<std::string>& names,
                   const std::string& pattern) {
    std::fprintf(out, "%s\n", title);
    if (names.empty()) std::fprintf(out, "       (no ports)\n");
    for (size_t i = 0; i < names.size(); ++i) {
        const bool match = names[i].find(pattern) != std::string::npos;
        std::fprintf(out, "  %c %2zu  %s\n", match ? '*' : ' ', i, names[i].c_str());
    }
}

// True once `fd` is readable, without waiting.
bool Readable(int fd) {
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

// Waits until the worker has ended (true) or an interrupt came first (false).
bool WaitForWorker(int doneFd, int interruptFd) {
    pollfd fds[2] = {{doneFd, POLLIN, 0}, {interruptFd, POLLIN, 0}};
    for (;;) {
        const int n = ::poll(fds, interruptFd >= 0 ? 2 : 1, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || (fds[0].revents & POLLIN)) return true;  // a failed poll: just join
        if (fds[1].revents & POLLIN) return false;
    }
}

// What `verify` found, for the lines after its result.
void PrintFindings(std::FILE* to, const VerifyFindings& f) {
    std::string line;
    if (f.differing > 0) {
        char address[16];
        std::snprintf(address, sizeof address, "0x%05llX",
                      static_cast<unsigned long long>(f.firstDiffering));
        line = FormatText(kDifferingFormat,
                          {std::to_string(f.differing), std::to_string(f.blocks),
                           std::to_string(f.erased), std::string(address)});
    } else {
        line = FormatText(kVerifiedFormat,
                          {std::to_string(f.blocks),
                           std::string(f.sampled ? kVerifiedSampledText : std::string_view())});
    }
    std::fprintf(to, "%s\n", line.c_str());
}

// Runs one procedure on a worker, as Execute or Version Check does, and ends it as closing the
// window does when interrupted.
int RunProcedure(const CliOptions& options, MidiSystem& system, const DiscoveryOutcome& found,
                 const CliEnvironment& env, int interruptFd) {
    const CliCommand command = options.command;
    if (Readable(interruptFd)) return CliExit::kInterrupted;  // nothing sent yet

    // Destroyed in reverse: the worker is joined before the link (session, ports, listener) goes.
    HostLink link(system);
    ConsoleDisplay display(link.session(), env.out, env.err, env.terminal);
    link.StartListener();
    std::string reason;
    if (const int failed = link.OpenDevicePorts(found.outputPort, found.inputPort, &reason)) {
        PrintError(env.err, MessageText(failed));
        if (!reason.empty()) std::fprintf(env.err, "note: %s\n", reason.c_str());
        return CliExit::kFailed;
    }

    link.BeginRun();
    if (command != CliCommand::Update) display.ClearStatusTexts();

    const int doneFd = ::eventfd(0, EFD_CLOEXEC);
    if (doneFd < 0) {
        PrintError(env.err, kCannotStartRunText);
        return CliExit::kFailed;
    }
    UpdateContext context = link.Context(display);
    context.verify = options.verify;
    bool interrupted = false;
    VerifyFindings findings;  // the worker's; read after the join
    {
        std::jthread worker([&] {
            if (command == CliCommand::Update) {
                UpdateThreadProc(context);
            } else if (command == CliCommand::Verify) {
                VerifyThreadProc(context, &findings);
            } else {
                VersionCheckThreadProc(context);
            }
            const uint64_t one = 1;
            [[maybe_unused]] ssize_t n = ::write(doneFd, &one, sizeof one);
        });
        if (!WaitForWorker(doneFd, interruptFd)) {
            interrupted = true;
            // As the window's close: the worker's calls print nothing more, and a worker waiting
            // for a reply wakes to status 255 and ends without a message.
            display.Close();
            link.Close();
        }
    }  // joins the worker
    ::close(doneFd);
    link.Close();
    display.FinishLine();

    if (interrupted) {
        std::fprintf(env.err, "%.*s\n", static_cast<int>(kInterruptedText.size()),
                     kInterruptedText.data());
        return CliExit::kInterrupted;
    }
    if (command == CliCommand::Verify && findings.blocks > 0)
        PrintFindings(findings.differing > 0 ? env.err : env.out, findings);
    const std::optional<RunOutcome> outcome = display.outcome();
    if (outcome && outcome->kind == RunOutcome::Kind::Failed) return CliExit::kFailed;
    if (outcome && outcome->kind == RunOutcome::Kind::Succeeded) {
        if (command == CliCommand::Update) {
            const std::string_view done = MessageText(Text::kUpdateCompleted);
            std::fprintf(env.out, "%.*s\n", static_cast<int>(done.size()), done.data());
        }
        return CliExit::kDone;
    }
    PrintError(env.err, kNoResultText);
    return CliExit::kFailed;
}

}  // namespace

std::unique_ptr<MidiSystem> MakeSimulatedSystem(const std::string& portName) {
    DeviceModel model;
    model.SetStamp(kBootRegion, "1.00");
    model.SetStamp(kSubRegion, "1.10");
    model.SetStamp(kMainRegion, "1.00");
    VirtualMidiSystem::Options options;
    options.deviceName = portName;
    options.inputPorts = {portName};
    options.outputPorts = {portName};
    return std::make_unique<VirtualMidiSystem>(std::move(model), std::move(options));
}

int RunCli(std::span<const std::string> args, const CliEnvironment& env) {
    const ParsedCommandLine parsed = ParseCommandLine(args);
    if (!parsed.ok()) {
        std::fprintf(env.err, "rqt60-cli: %s\n%.*s\n", parsed.error.c_str(),
                     static_cast<int>(kCliUsage.size()), kCliUsage.data());
        return CliExit::kUsage;
    }
    const CliOptions& options = parsed.options;
    if (options.command == CliCommand::Help) {
        std::fputs(CliHelpText().c_str(), env.out);
        return CliExit::kDone;
    }
    if (options.command == CliCommand::ShowVersion) {
        std::fprintf(env.out, "rqt60-cli %s (%s)\n", RQT60_VERSION, FirmwareImagesDescription());
        return CliExit::kDone;
    }

    // Before any thread starts, so that every thread inherits the blocked SIGINT.
    std::optional<InterruptWatch> watch;
    int interruptFd = env.interruptFd;
    if (options.command != CliCommand::List && interruptFd < 0) {
        watch.emplace();
        interruptFd = watch->fd();
    }

    const InstanceSlot slot = options.instance != 0
                                  ? InstanceSlot::Claim(options.instance, env.slotBaseName)
                                  : InstanceSlot::ClaimLowestFree(env.slotBaseName);
    if (!slot.held()) {
        if (options.instance != 0) {
            PrintError(env.err,
                       FormatText(kCopyRunningFormat,
                                  {std::to_string(options.instance),
                                   InstanceSlotName(options.instance, env.slotBaseName)}));
        } else {
            PrintError(env.err, InstanceLimitText());
        }
        return CliExit::kFailed;
    }

    const std::string pattern = DeviceNamePattern(slot.number());
    std::string systemError;
    const std::unique_ptr<MidiSystem> system = options.simulate
                                                   ? MakeSimulatedSystem(pattern)
                                                   : env.openMidiSystem(options.midi, &systemError);
    if (!systemError.empty()) std::fprintf(env.err, "note: %s\n", systemError.c_str());

    std::vector<std::string> outputs;
    std::vector<std::string> inputs;
    {
        CMidiOutPort out(*system);
        CMidiInPort in(*system);
        outputs = ListPortNames(out);
        inputs = ListPortNames(in);
    }
    const DiscoveryOutcome found = DiscoverDevice(outputs, inputs, slot.number());
    const std::string message = PrintableMessage(found.deviceMessage);

    if (options.command == CliCommand::List) {
        std::fprintf(env.out, "Copy %d looks for ports named \"%s\" on %s.\n", slot.number(),
                     pattern.c_str(), system->name().c_str());
        PrintPortList(env.out, "MIDI OUT", outputs, pattern);
        PrintPortList(env.out, "MIDI IN", inputs, pattern);
        std::fprintf(env.out, "%s\n", message.c_str());
        return found.deviceFound() ? CliExit::kDone : CliExit::kNoSingleDevice;
    }
    if (!found.deviceFound()) {
        std::fprintf(env.err, "%s\n", message.c_str());
        return CliExit::kNoSingleDevice;
    }
    return RunProcedure(options, *system, found, env, interruptFd);
}

}  // namespace rqt60
