// What rqt60-cli's commands share while they run workers: the console they talk through, the
// count of workers ended, and Ctrl+C and SIGTERM.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_options.h"
#include "cli/cli_runner.h"
#include "cli/console_lines.h"
#include "cli/interrupt_watch.h"
#include "midi/midi_system.h"
#include "midi/midi_timing.h"
#include "update/display_surface.h"
#include "update/update_context.h"

namespace rqt60 {

void PrintLine(std::FILE* to, std::string_view text);

// Everything one command needs to talk to the user.
struct Console {
    const CliEnvironment& env;
    const CliOptions& options;
    ConsoleLines& lines;
    int copy = 0;                            // the copy slot held (one device)
    ImageLookup images = LoadFirmwareImage;  // the firmware the runs write and compare

    void Error(std::string_view text) const;
    void Note(std::string_view text) const;  // nothing for an empty text
};

// An eventfd the workers count their ends on.
class DoneCounter {
  public:
    DoneCounter();
    ~DoneCounter();
    DoneCounter(const DoneCounter&) = delete;
    DoneCounter& operator=(const DoneCounter&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

// Where Ctrl+C and SIGTERM come from: the program's signal watch, or a test's descriptor.
struct InterruptSource {
    int fd = -1;
    InterruptWatch* watch = nullptr;
    int testSignal = SIGINT;  // what a test's descriptor stands for
    bool Pending() const;     // readable now, without waiting
    int Take() const { return watch != nullptr ? watch->TakeSignal() : testSignal; }
};

// Waits until `workers` workers have counted their end on `done` (true) or an interrupt came
// first (false).
bool WaitForWorkers(const DoneCounter& done, uint64_t workers, const InterruptSource& interrupt);

// As in the window: where the MIDI system has a port of its own (ALSA's "Midi Through"), a lone
// output port or no input port means the device's ports are not all there.
bool PortCountRuleDisables(const MidiSystem& system, const std::vector<std::string>& outputs,
                           const std::vector<std::string>& inputs);

// Discovery's device message on one line: its "\r\n" dropped (the first line ends in a space).
std::string MessageOnOneLine(std::string_view message);

// Ends the program's connection to `system` within `bound` and returns `status`. When the MIDI
// system hangs (a JACK server stopped or stalled, or one that never answered the open), says so
// and ends the process here with `status`: destroying the system would wait as long as the
// server does. Every run on `system` has ended; nothing uses it afterwards.
int CloseSystemOrExit(const Console& console, MidiSystem& system, int status,
                      std::chrono::milliseconds bound = midi_timing::kCloseBound);

// What a command does when no MIDI system opened: says why and ends with the no-MIDI-system
// status, or, when Ctrl+C or SIGTERM cut the wait for a server short, as an interrupted run.
int NoMidiSystem(const Console& console, MidiSystem& system, const MidiOpenFailure& why,
                 const InterruptSource& interrupt);

// The limits a command opens its MIDI system with: the built-in wait for an answer, which
// Ctrl+C and SIGTERM cut short.
MidiOpenLimits OpenLimits(const InterruptSource& interrupt);

// 130 for Ctrl+C, 143 for SIGTERM.
int StoppedExit(int signal);
// What stopped the run, then the device's state and what to do.
std::string StoppedLine(int signal, std::string_view deviceState);

// The state a stopped run left the device in, by the last stage it reached: a comparison or a
// version report changes nothing; from the request to enter update mode on, the device is in
// update mode; from the erase on, its MAIN firmware is not complete.
enum class DeviceState { Unchanged, UpdateMode, Incomplete };
DeviceState StateAfterStop(CliCommand command, std::optional<RunStage> reached);
// A single device's state in StoppedLine's words.
std::string_view DeviceStateText(DeviceState state);

}  // namespace rqt60
