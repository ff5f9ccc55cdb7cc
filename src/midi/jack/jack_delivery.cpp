/*
 * Carries messages from the process thread to a receiver that runs on a thread of its own.
 * Allocate must come before StartThread, since Loop looks into the ring on its wake-ups. A
 * semaphore post means no more than "look again": Loop then checks for stopping, the server's end,
 * waiting messages and new losses, in that order.
 */
#include "midi/jack/jack_delivery.h"

#include <optional>
#include <vector>

namespace rqt60 {
namespace {

// Big enough for many device messages (at most 8192 bytes each) waiting for delivery.
constexpr size_t kInboxSize = 1 << 20;

}  // namespace

JackDelivery::~JackDelivery() {
    Stop();
}

bool JackDelivery::Allocate() {
    inbox_ = message_ring::Create(kInboxSize);
    return inbox_ != nullptr;
}

void JackDelivery::StartThread() {
    thread_ = std::thread([this] { Loop(); });
}

void JackDelivery::Stop() {
    // Set before the post, so the woken thread sees it; messages still in the ring are then left
    // undelivered.
    stopping_.store(true, std::memory_order_release);
    received_.Post();
    if (thread_.joinable()) thread_.join();
}

void JackDelivery::Put(std::span<const uint8_t> message) {
    if (!message_ring::Write(inbox_.get(), message)) lost_.fetch_add(1, std::memory_order_relaxed);
    received_.Post();  // a loss too: the delivery thread tells of it
}

void JackDelivery::SetReceiver(SysExCallback receiver) {
    const bool on = static_cast<bool>(receiver);
    // Off before the swap, on after it: turning reception on never shows receiving() true before
    // the receiver is in place.
    if (!on) receiving_.store(false, std::memory_order_release);
    if (std::this_thread::get_id() == thread_.get_id()) {
        receiver_ = std::move(receiver);  // called from the receiver itself: the lock is ours
    } else {
        std::lock_guard lock(receiverMutex_);
        receiver_ = std::move(receiver);
    }
    if (on) receiving_.store(true, std::memory_order_release);
}

void JackDelivery::SetGoneHandler(std::function<void()> onGone) {
    std::lock_guard lock(goneMutex_);
    onGone_ = std::move(onGone);
    // Here the handler runs on the caller's thread with goneMutex_ held, so it must not call
    // SetGoneHandler.
    if (goneNoticed_ && onGone_) onGone_();
}

void JackDelivery::NoticeServerGone() {
    {
        std::lock_guard lock(goneMutex_);
        // Loop comes here on each wake-up once the server has gone; only the first passes.
        if (goneNoticed_) return;
        goneNoticed_ = true;
        if (onGone_) onGone_();
    }
    if (afterGone_) afterGone_();
}

void JackDelivery::Loop() {
    std::vector<uint8_t> message;
    for (;;) {
        received_.Wait();
        if (stopping_.load(std::memory_order_acquire)) return;
        if (serverGone_.load(std::memory_order_acquire)) NoticeServerGone();
        // Empties the ring, so a later post may find nothing.
        while (const std::optional<uint32_t> size = message_ring::Peek(inbox_.get())) {
            message.resize(*size);
            message_ring::Read(inbox_.get(), *size, message.data());
            std::lock_guard lock(receiverMutex_);
            if (receiver_) receiver_(message);
        }
        // Losses between two looks are told together: lost_ going from 2 to 5 makes one call.
        if (const uint64_t lost = lost_.load(std::memory_order_relaxed); lost != lossesTold_) {
            lossesTold_ = lost;
            onInputLoss_.Call();
        }
    }
}

}  // namespace rqt60
