/*
 * Gives the commands their shared plumbing: printing, waiting for workers, and closing the MIDI
 * system. Workers count their ends on a DoneCounter's eventfd, and WaitForWorkers polls it
 * together with the interrupt descriptor, leaving a signal unread so that InterruptSource::Take
 * can later tell which one came. NoMidiSystem ends through CloseSystemOrExit, which may end the
 * process instead of returning.
 */
#include "cli/run_support.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "discovery/discovery.h"
#include "midi/midi_timing.h"
#include "update/message_texts.h"

namespace rqt60 {

void PrintLine(std::FILE* to, std::string_view text) {
    const std::string line = PlainLine(text) + '\n';
    std::fwrite(line.data(), 1, line.size(), to);
    std::fflush(to);  // in a log that holds stdout and stderr both, lines stay in their order
}

void Console::Error(std::string_view text) const {
    lines.Print(FormatText(kErrorLineFormat, {text}));
}

void Console::Note(std::string_view text) const {
    if (!text.empty()) lines.Print(FormatText(kNoteLineFormat, {text}));
}

int CloseSystemOrExit(const Console& console, MidiSystem& system, int status,
                      std::chrono::milliseconds bound) {
    if (system.CloseWithin(bound)) return status;
    // The live rows are let go first, so they stay as last drawn above the note.
    console.lines.Release();
    console.Note(kMidiSystemHangsText);
    // _Exit runs no destructors and need not flush stdio buffers, so output still buffered could
    // be lost without this.
    std::fflush(nullptr);
    std::_Exit(status);
}

DoneCounter::DoneCounter() : fd_(::eventfd(0, EFD_CLOEXEC)) {}

DoneCounter::~DoneCounter() {
    if (fd_ >= 0) ::close(fd_);
}

bool InterruptSource::Pending() const {
    if (fd < 0) return false;
    // A timeout of 0 only looks; nothing is read, so the signal is still there for Take.
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

// With 0 workers this returns true at once, without looking at the interrupt.
bool WaitForWorkers(const DoneCounter& done, uint64_t workers, const InterruptSource& interrupt) {
    pollfd fds[2] = {{done.fd(), POLLIN, 0}, {interrupt.fd, POLLIN, 0}};
    uint64_t ended = 0;
    while (ended < workers) {
        const int n = ::poll(fds, interrupt.fd >= 0 ? 2 : 1, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return true;  // a failed poll: just join
        // Ends are looked at before the interrupt, so when the last worker ends just as a signal
        // arrives the run counts as finished.
        if (fds[0].revents & POLLIN) {
            uint64_t count = 0;
            // A read returns the sum and resets it to 0, so two workers that ended together arrive
            // as one count of 2.
            if (::read(done.fd(), &count, sizeof count) == static_cast<ssize_t>(sizeof count))
                ended += count;
            continue;
        }
        if (fds[1].revents & POLLIN) return false;
    }
    return true;
}

bool PortCountRuleDisables(const MidiSystem& system, const std::vector<std::string>& outputs,
                           const std::vector<std::string>& inputs) {
    return PortCountRuleApplies(system) &&
           PortCountRule(outputs.size(), inputs.size()) == CommandDecision::Disable;
}

int NoMidiSystem(const Console& console, MidiSystem& system, const MidiOpenFailure& why,
                 const InterruptSource& interrupt) {
    // Ends at once: a server that did not answer the open will not answer its close either.
    constexpr std::chrono::milliseconds kNoWait{0};
    if (why.interrupted) {
        // Taken once and kept: a second read could find nothing and fall back to SIGINT, and a
        // SIGTERM would then get the wrong exit status.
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
    limits.interruptFd = interrupt.fd;
    return limits;
}

std::string MessageOnOneLine(std::string_view message) {
    std::string text;
    // Nothing is put in place of a line break, so "one \r\ntwo" becomes "one two" but "one\r\ntwo"
    // becomes "onetwo".
    for (char c : message)
        if (c != '\r' && c != '\n') text += c;
    return text;
}

int StoppedExit(int signal) {
    return signal == SIGTERM ? CliExit::kTerminated : CliExit::kInterrupted;
}

std::string StoppedLine(int signal, std::string_view deviceState) {
    return FormatText(kStoppedRunFormat,
                      {signal == SIGTERM ? kTerminatedText : kInterruptedText, deviceState});
}

DeviceState StateAfterStop(CliCommand command, std::optional<RunStage> reached) {
    if (command != CliCommand::Update || !reached || *reached == RunStage::Compare)
        return DeviceState::Unchanged;
    return *reached == RunStage::UpdateMode ? DeviceState::UpdateMode : DeviceState::Incomplete;
}

std::string_view DeviceStateText(DeviceState state) {
    switch (state) {
        case DeviceState::UpdateMode:
            return kDeviceInUpdateModeText;
        case DeviceState::Incomplete:
            return kDevicePartlyWrittenText;
        default:
            return kDeviceUnchangedText;
    }
}

}  // namespace rqt60
