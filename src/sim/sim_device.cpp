/*
 * Hosts the device model in a ModelRunner and, with tracing on, prints the messages it receives
 * and sends to stderr. Start passes the runner the send function and two callbacks that format
 * their lines through Trace. Notice prints lines about the ports, timed from the same origin, this
 * object's construction. With tracing off the callbacks stay empty and both printing methods
 * return at once.
 */
#include "sim/sim_device.h"

#include <algorithm>
#include <cstdio>

#include "protocol/message_trace.h"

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

// A lateDelay of 0 ms reaches the runner as 1 ms; latency and wire speed pass unchanged.
SimDevice::SimDevice(DeviceModel model, Settings settings)
    : settings_(settings),
      // No one releases held-back replies here but the clock.
      runner_(std::move(model),
              ModelRunner::Settings{
                  .requestLatency = settings.latency,
                  .lateDelay = std::max(settings.lateDelay, std::chrono::milliseconds(1)),
                  .wireSpeed = settings.wireSpeed}) {}

void SimDevice::Start(SendFunction send, ReasonFunction why) {
    // Stored before runner_.Start, because the sent callback reads it on the worker.
    why_ = std::move(why);
    ModelRunner::Trace trace;
    if (settings_.trace) {
        trace.received = [this](Clock::time_point at, std::span<const uint8_t> m) {
            Trace(at, kHostToDeviceText, m, KindName(ClassifyHostMessage(m)));
        };
        trace.sent = [this](Clock::time_point at, std::span<const uint8_t> m, int sent) {
            // Any result but 1 counts as not sent. The reason is fetched right here, since it
            // describes the last send and a later one could replace it; without why_ the note is a
            // bare NOT SENT.
            const std::string note =
                sent == 1 ? std::string() : "NOT SENT" + (why_ ? ": " + why_() : std::string());
            Trace(at, kDeviceToHostText, m, note.c_str());
        };
    }
    runner_.Start(std::move(send), std::move(trace));
}

void SimDevice::Notice(const std::string& text) {
    if (!settings_.trace) return;
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    std::fprintf(stderr, "%s\n", FormatTraceNotice(seconds, text).c_str());
}

void SimDevice::Trace(Clock::time_point at, std::string_view direction,
                      std::span<const uint8_t> bytes, const char* note) {
    if (!settings_.trace) return;
    const double seconds = std::chrono::duration<double>(at - start_).count();
    std::fprintf(stderr, "%s  %s\n", FormatTraceLine(seconds, direction, bytes).c_str(), note);
}

}  // namespace rqt60::sim
