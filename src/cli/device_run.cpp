#include "cli/device_run.h"

#include <unistd.h>

#include <system_error>

#include "update/message_texts.h"
#include "update/update_run.h"
#include "update/version_report.h"

namespace rqt60 {

DeviceRun::DeviceRun(MidiSystem& system, ConsoleLines& lines, Settings settings)
    : settings_(std::move(settings)),
      lines_(lines),
      link_(system),
      display_(link_.session(), lines, settings_.display) {
    if (settings_.verbose) {
        // Before the ports open, so that no message goes by untraced.
        link_.out().SetSendTap([this](std::span<const uint8_t> m) { Trace(kHostToDeviceText, m); });
        link_.in().SetReceiveTap(
            [this](std::span<const uint8_t> m) { Trace(kDeviceToHostText, m); });
    }
    link_.StartListener();
}

int DeviceRun::Open(const std::string& outputName, const std::string& inputName,
                    std::string* reason) {
    return link_.OpenDevicePorts(outputName, inputName, reason);
}

bool DeviceRun::Start(int doneFd) {
    link_.BeginRun();
    if (settings_.command != CliCommand::Update) display_.ClearStatusTexts();
    UpdateContext context = link_.Context(display_);
    context.verify = settings_.verify;
    startedAt_ = std::chrono::steady_clock::now();
    try {
        worker_ = std::thread([this, context, doneFd] {
            switch (settings_.command) {
                case CliCommand::Update:
                    UpdateThreadProc(context);
                    break;
                case CliCommand::Verify:
                    VerifyThreadProc(context, &findings_);
                    break;
                default:
                    VersionCheckThreadProc(context);
                    break;
            }
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(doneFd, &one, sizeof one);
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void DeviceRun::Interrupt() {
    display_.Close();
    link_.Close();
}

void DeviceRun::Join() {
    if (worker_.joinable()) worker_.join();
    link_.Close();
}

double DeviceRun::seconds() const {
    return std::chrono::duration<double>(display_.endedAt() - startedAt_).count();
}

void DeviceRun::Trace(std::string_view direction, std::span<const uint8_t> message) {
    const double at =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - settings_.start).count();
    lines_.Print(settings_.display.prefix + FormatTraceLine(at, direction, message));
}

}  // namespace rqt60
