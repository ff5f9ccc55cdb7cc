// One device's run of a procedure on a worker, as the window runs Execute or Version Check: its
// own DeviceLink (session, ports, listener), display and thread. rqt60-cli runs one; update --all
// runs one per device, side by side.
//
// Threads: the owner (the CLI's main thread) calls every member. The worker runs the procedure
// and, as its last act, adds 1 to the done descriptor it was given. The owner reads the results
// only after Join. With -v or --log the ports' taps trace from the worker, the listener and the
// MIDI system's thread, through ConsoleLines, and so do the MIDI system's notices. The MIDI
// system's gone and peer-gone handlers (its own thread) touch only the link's session, which is
// atomic; the run removes its handlers before its members go.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "cli/cli_options.h"
#include "cli/console_display.h"
#include "cli/console_lines.h"
#include "cli/wakeup.h"
#include "discovery/device_lock.h"
#include "midi/midi_system.h"
#include "update/device_link.h"
#include "update/timing.h"
#include "update/verify_flash.h"

namespace rqt60 {

class DeviceRun {
  public:
    struct Settings {
        CliCommand command = CliCommand::Update;
        ImageLookup images = LoadFirmwareImage;  // the firmware to write and compare with
        bool verify = true;                      // update: read back what was written
        bool force = false;                      // update: write without comparing first
        bool verbose = false;                    // trace each request and reply (-v, --log)
        ConsoleDisplay::Settings display;
        UpdateTiming timing = kBuiltInTiming;
        // Who this run is, in the device's lock: what a program refused the device is told.
        std::string holder;
        // -v's times count from here, the same for every device of a run.
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    };

    // Starts the listener; no port is open yet. `system` and `lines` outlive the run, which is
    // the only one on `system` (it takes the system's gone and notice handlers).
    DeviceRun(MidiSystem& system, ConsoleLines& lines, Settings settings);
    ~DeviceRun();
    DeviceRun(const DeviceRun&) = delete;
    DeviceRun& operator=(const DeviceRun&) = delete;

    // Opens the device's ports by the names discovery recorded and takes the device's lock until
    // the run has been joined: 0, or the number of the text that says which port could not be
    // opened, with the MIDI system's reason in *reason, or that another program holds the device
    // (131), with who in *reason.
    int Open(const std::string& outputName, const std::string& inputName, std::string* reason);
    // Starts the worker on the open ports; it adds 1 to `done` as its last act. False when no
    // thread could be started (nothing was sent).
    bool Start(Wakeup& done);
    // As the window's close: from now on the display prints nothing and the link is closed, so
    // a worker waiting for a reply wakes to status 255 and ends without a message.
    void Interrupt();
    // Joins the worker, then closes the link. Safe to call again.
    void Join();
    // While the worker runs: the note of a long wait for the device, when it is due.
    void NoteLongWait() { display_.NoteLongWait(); }

    const ConsoleDisplay& display() const { return display_; }
    const VerifyFindings& findings() const { return findings_; }
    // update: the device's MAIN already held the image, so nothing was written.
    bool alreadyCurrent() const { return alreadyCurrent_; }
    // From Start to the run's end (its EndRun).
    double seconds() const;

  private:
    double SecondsSinceStart() const;
    void Trace(std::string_view direction, std::span<const uint8_t> message);

    const Settings settings_;
    MidiSystem& system_;
    ConsoleLines& lines_;
    // Destroyed in reverse: the worker is joined before the link (session, ports, listener) goes.
    DeviceLink link_;
    DeviceLock deviceLock_;  // the owner's thread only
    ConsoleDisplay display_;
    VerifyFindings findings_;      // the worker's; read after the join
    bool alreadyCurrent_ = false;  // the same
    std::chrono::steady_clock::time_point startedAt_{};
    std::thread worker_;
};

}  // namespace rqt60
