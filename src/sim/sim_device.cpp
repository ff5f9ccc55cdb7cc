#include "sim/sim_device.h"

#include <algorithm>
#include <cstdio>

namespace rqt60::sim {
namespace {

const char* KindName(RequestKind kind) {
    switch (kind) {
        case RequestKind::Identity:
            return "identity request";
        case RequestKind::EnterUpdate:
            return "enter update";
        case RequestKind::Write:
            return "write";
        case RequestKind::Finish:
            return "finish";
        case RequestKind::Erase:
            return "erase";
        case RequestKind::Read:
            return "read";
        case RequestKind::Ack:
            return "ack";
        case RequestKind::IdentityReply:
            return "identity reply";
        default:
            return "unknown";
    }
}

}  // namespace

SimDevice::SimDevice(DeviceModel model, Settings settings)
    : settings_(settings),
      // No one releases held-back replies here but the clock.
      host_(std::move(model),
            DeviceHost::Settings{
                .requestLatency = settings.latency,
                .lateDelay = std::max(settings.lateDelay, std::chrono::milliseconds(1)),
                .wireSpeed = settings.wireSpeed}) {}

void SimDevice::Start(SendFunction send, ReasonFunction why) {
    why_ = std::move(why);
    DeviceHost::Trace trace;
    if (settings_.trace) {
        trace.received = [this](Clock::time_point at, std::span<const uint8_t> m) {
            Trace(at, "host -> device", m, KindName(ClassifyHostMessage(m)));
        };
        trace.sent = [this](Clock::time_point at, std::span<const uint8_t> m, int sent) {
            const std::string note =
                sent == 1 ? std::string() : "NOT SENT" + (why_ ? ": " + why_() : std::string());
            Trace(at, "device -> host", m, note.c_str());
        };
    }
    host_.Start(std::move(send), std::move(trace));
}

void SimDevice::Notice(const std::string& text) {
    if (!settings_.trace) return;
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    std::fprintf(stderr, "%12.6f midi: %s\n", seconds, text.c_str());
}

void SimDevice::Trace(Clock::time_point at, const char* direction, std::span<const uint8_t> bytes,
                      const char* note) {
    if (!settings_.trace) return;
    const double seconds = std::chrono::duration<double>(at - start_).count();
    // Long messages show their head and tail; the length says how much is left out.
    constexpr size_t kShown = 24;
    char hex[3 * (kShown + 8) + 8];
    size_t used = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes.size() > kShown + 8 && i == kShown) {
            used += std::snprintf(hex + used, sizeof hex - used, " ..");
            i = bytes.size() - 8;
        }
        used += std::snprintf(hex + used, sizeof hex - used, " %02X", bytes[i]);
    }
    std::fprintf(stderr, "%12.6f %s %5zu bytes%s  %s\n", seconds, direction, bytes.size(), hex,
                 note);
}

}  // namespace rqt60::sim
