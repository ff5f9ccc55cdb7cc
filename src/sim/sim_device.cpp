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
    : settings_(settings), model_(std::move(model)) {}

SimDevice::~SimDevice() {
    Stop();
}

void SimDevice::Start(SendFunction send, ReasonFunction why) {
    send_ = std::move(send);
    why_ = std::move(why);
    worker_ = std::thread([this] { Run(); });
}

void SimDevice::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void SimDevice::Receive(std::span<const uint8_t> message) {
    const Clock::time_point now = Clock::now();
    {
        std::lock_guard lock(mutex_);
        Arrival a{now, now, {message.begin(), message.end()}};
        if (settings_.wireSpeed) {
            // The cable carries one byte after another: a message is in once its last byte is.
            a.due = std::max(now, inFree_) + kByteTime * static_cast<int64_t>(message.size());
            inFree_ = a.due;
        }
        inbox_.push_back(std::move(a));
    }
    wake_.notify_all();
}

bool SimDevice::SleepUntil(Clock::time_point when) {
    std::unique_lock lock(mutex_);
    wake_.wait_until(lock, when, [&] { return stopping_; });
    return !stopping_;
}

void SimDevice::Run() {
    Clock::time_point lateDue = Clock::time_point::max();
    for (;;) {
        Arrival next;
        bool release = false;
        {
            std::unique_lock lock(mutex_);
            for (;;) {
                if (stopping_) return;
                const Clock::time_point now = Clock::now();
                if (lateDue <= now) {
                    release = true;
                    break;
                }
                if (!inbox_.empty() && inbox_.front().due <= now) {
                    next = std::move(inbox_.front());
                    inbox_.pop_front();
                    break;
                }
                const Clock::time_point wakeAt = std::min(
                    lateDue, inbox_.empty() ? Clock::time_point::max() : inbox_.front().due);
                if (wakeAt == Clock::time_point::max()) {
                    wake_.wait(lock);
                } else {
                    wake_.wait_until(lock, wakeAt);
                }
            }
        }
        if (release) {
            lateDue = Clock::time_point::max();
            for (const auto& reply : model_.TakeLateReplies()) SendReply(reply);
            continue;
        }
        Trace(next.received, "host -> device", next.bytes,
              KindName(ClassifyHostMessage(next.bytes)));
        const auto replies = model_.HandleMessage(next.bytes);
        if (model_.HasLateReplies() && lateDue == Clock::time_point::max())
            lateDue = Clock::now() + settings_.lateDelay;
        if (replies.empty()) continue;
        if (settings_.latency.count() > 0 && !SleepUntil(Clock::now() + settings_.latency)) return;
        for (const auto& reply : replies) SendReply(reply);
    }
}

void SimDevice::SendReply(const std::vector<uint8_t>& reply) {
    if (settings_.wireSpeed) {
        // The host has the reply once its last byte has crossed the cable.
        const Clock::time_point done =
            std::max(Clock::now(), outFree_) + kByteTime * static_cast<int64_t>(reply.size());
        outFree_ = done;
        if (!SleepUntil(done)) return;
    }
    const int sent = send_ ? send_(reply) : 0;
    if (sent == 1 || !settings_.trace) {
        Trace(Clock::now(), "device -> host", reply, "");
        return;
    }
    const std::string note = "NOT SENT" + (why_ ? ": " + why_() : std::string());
    Trace(Clock::now(), "device -> host", reply, note.c_str());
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
