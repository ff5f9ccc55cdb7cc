/*
 * Carries one device's procedure from opened ports to a joined worker. The constructor wires the
 * link's taps and the MIDI system's handlers to this object; then Open, Start and Join follow in
 * that order, with Interrupt to cut a run short. The worker reports through display_, findings_
 * and alreadyCurrent_, which share no lock here, so the join is what makes the last two ready to
 * read.
 */
#include "cli/device_run.h"

#include <system_error>

#include "cli/cli_texts.h"
#include "protocol/message_trace.h"
#include "update/current_check.h"
#include "update/message_texts.h"
#include "update/update_run.h"
#include "update/version_report.h"

namespace rqt60 {

namespace {

// The run's timing replaces whatever display.timing held, so display and procedure work to the
// same values.
ConsoleDisplay::Settings DisplaySettings(const DeviceRun::Settings& run) {
    ConsoleDisplay::Settings display = run.display;
    display.timing = run.timing;
    return display;
}

}  // namespace

// The parameter is moved from first, so display_ is built from settings_; it also needs link_
// constructed before it.
DeviceRun::DeviceRun(MidiSystem& system, ConsoleLines& lines, Settings settings)
    : settings_(std::move(settings)),
      system_(system),
      lines_(lines),
      link_(system),
      display_(link_.session(), lines, DisplaySettings(settings_)) {
    if (settings_.verbose) {
        // Before the ports open, so that no message goes by untraced.
        link_.out().SetSendTap([this](std::span<const uint8_t> m) { Trace(kHostToDeviceText, m); });
        link_.in().SetReceiveTap(
            [this](std::span<const uint8_t> m) { Trace(kDeviceToHostText, m); });
        link_.out().SetSendFailureTap([this](const std::string& reason) {
            lines_.Trace(
                settings_.display.prefix +
                FormatTraceNotice(SecondsSinceStart(), FormatText(kNotSentFormat, {reason})));
        });
    }
    // Asked at call time, so the display gets the latest send error rather than a copy from
    // construction.
    display_.SetSendFailureSource([this] { return link_.out().lastSendError(); });
    link_.StartListener();
    // A worker waiting for the device wakes at once when the MIDI system or the device goes.
    system_.SetGoneHandler([this] { link_.MidiSystemGone(); });
    system_.SetPeerGoneHandler([this] { link_.DeviceGone(); });
    system_.SetInputLossHandler([this] { link_.InputLost(); });
    if (settings_.verbose) {
        system_.SetNoticeHandler([this](const std::string& notice) {
            lines_.Trace(settings_.display.prefix + FormatTraceNotice(SecondsSinceStart(), notice));
        });
    }
}

DeviceRun::~DeviceRun() {
    // The handlers stay set during the join, so a device that vanishes can still wake the worker.
    Join();
    // Each waits for a call in progress, so neither runs once the members go.
    system_.SetGoneHandler(nullptr);
    system_.SetPeerGoneHandler(nullptr);
    system_.SetInputLossHandler(nullptr);
    if (settings_.verbose) system_.SetNoticeHandler(nullptr);
}

int DeviceRun::Open(const std::string& outputName, const std::string& inputName,
                    std::string* reason) {
    if (const int failed = link_.OpenPortsToDevice(outputName, inputName, reason)) return failed;
    display_.SetPorts(outputName, inputName);
    std::string heldBy;
    // Keyed by the output port's identity and taken only once both ports are open; on refusal the
    // ports are closed again before returning.
    deviceLock_ = DeviceLock::Take(system_.PortIdentity(outputName), settings_.holder, &heldBy);
    if (deviceLock_.held()) return 0;
    link_.ClosePorts();
    if (reason)
        *reason = FormatText(kDeviceHeldByFormat, {heldBy.empty() ? kSomeProgramText : heldBy});
    return Text::kDeviceInUse;
}

bool DeviceRun::Start(Wakeup& done) {
    link_.BeginRun();
    if (settings_.command != CliCommand::Update) display_.ClearStatusTexts();
    UpdateContext context = link_.Context(display_, settings_.timing);
    context.loadImage = settings_.images;
    context.verify = settings_.verify;
    // Set before the thread exists, so seconds() includes the time to start it.
    startedAt_ = std::chrono::steady_clock::now();
    try {
        // The context is copied into the thread, but done is held by reference and must outlive
        // the worker. If the constructor throws, worker_ stays unjoinable and Join skips it.
        worker_ = std::thread([this, context, &done] {
            switch (settings_.command) {
                case CliCommand::Update:
                    if (settings_.force) {
                        UpdateThreadProc(context);
                    } else {
                        // Only this path is handed alreadyCurrent_; a forced update leaves it
                        // false.
                        CheckedUpdateThreadProc(context, &alreadyCurrent_);
                    }
                    break;
                case CliCommand::Verify:
                    VerifyThreadProc(context, &findings_);
                    break;
                default:
                    VersionCheckThreadProc(context);
                    break;
            }
            done.Add(1);
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void DeviceRun::Interrupt() {
    // The display closes first, so a worker woken by the closing link finds it already silent.
    display_.Close();
    link_.Close();
}

void DeviceRun::Join() {
    // Not joinable when Start was never called, failed, or was already joined.
    if (worker_.joinable()) worker_.join();
    link_.Close();
    deviceLock_ = DeviceLock();  // once nothing more reaches the device
}

double DeviceRun::seconds() const {
    return std::chrono::duration<double>(display_.endedAt() - startedAt_).count();
}

// Counts from settings_.start, not startedAt_: a run started 2 s after it traces from about 2 s,
// while seconds() counts from 0.
double DeviceRun::SecondsSinceStart() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - settings_.start)
        .count();
}

void DeviceRun::Trace(std::string_view direction, std::span<const uint8_t> message) {
    lines_.Trace(settings_.display.prefix +
                 FormatTraceLine(SecondsSinceStart(), direction, message));
}

}  // namespace rqt60
