/*
 * Queues host messages with the time each is due and has one worker thread turn them into replies.
 * Receive fills inbox_, Run passes each request to the model, and SendReply hands the results to
 * the send function; released or delayed replies go through scheduled_ instead. mutex_ and
 * modelMutex_ are taken one after the other, never nested, and neither is held while the send
 * function or a trace runs.
 */
#include "device/model_runner.h"

#include <algorithm>

namespace rqt60 {

ModelRunner::ModelRunner(DeviceModel model, Settings settings)
    : settings_(settings), model_(std::move(model)) {}

void ModelRunner::Start(SendFunction send, Trace trace) {
    send_ = std::move(send);
    trace_ = std::move(trace);
    worker_ = std::thread([this] { Run(); });
}

// Setting the flag under mutex_ keeps the worker from missing the wakeup between its check and its
// wait. The joinable test allows a second call, as from the destructor.
void ModelRunner::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void ModelRunner::Receive(std::span<const uint8_t> message) {
    {
        std::lock_guard lock(mutex_);
        const Clock::time_point now = Clock::now();
        Arrival a{now, {message.begin(), message.end()}};
        // On an idle cable a 6-byte message is due 6 * 320 = 1920 us from now; another received
        // right behind it is due at 3840 us.
        if (settings_.wireSpeed) {
            // The cable carries one byte after another: a message is in once its last byte is.
            a.due = std::max(now, inFree_) + kByteTime * static_cast<int64_t>(message.size());
            inFree_ = a.due;
        }
        inbox_.push_back(std::move(a));
    }
    wake_.notify_all();
}

void ModelRunner::ReleaseLateReplies() {
    std::vector<DeviceModel::Message> late;
    {
        std::lock_guard lock(modelMutex_);
        late = model_.TakeLateReplies();
    }
    {
        std::lock_guard lock(mutex_);
        for (auto& reply : late) scheduled_.push_back({Clock::now(), std::move(reply)});
    }
    wake_.notify_all();
}

// A request the worker has already taken from inbox_ is still answered.
void ModelRunner::Discard() {
    {
        std::lock_guard lock(mutex_);
        inbox_.clear();
        scheduled_.clear();
    }
    std::lock_guard lock(modelMutex_);
    model_.TakeLateReplies();
}

void ModelRunner::WaitUntilIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return stopping_ || (inbox_.empty() && !busy_); });
}

// Locks mutex_ itself, so the caller must not hold it. A new message's wakeup does not shorten the
// wait, as the predicate looks at stopping_ alone.
bool ModelRunner::SleepUntil(Clock::time_point when) {
    std::unique_lock lock(mutex_);
    wake_.wait_until(lock, when, [this] { return stopping_; });
    return !stopping_;
}

void ModelRunner::Run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const Clock::time_point now = Clock::now();
        std::vector<DeviceModel::Message> replies;
        // Stable, so replies due together leave in the order they were scheduled.
        const auto due = std::stable_partition(scheduled_.begin(), scheduled_.end(),
                                               [now](const Scheduled& s) { return s.due <= now; });
        for (auto it = scheduled_.begin(); it != due; ++it) replies.push_back(std::move(it->reply));
        scheduled_.erase(scheduled_.begin(), due);

        bool answering = false;  // the replies answer a request, not a release
        if (replies.empty() && !inbox_.empty() && inbox_.front().due <= now) {
            Arrival request = std::move(inbox_.front());
            inbox_.pop_front();
            // Set before unlocking: the request has left inbox_, and WaitUntilIdle would otherwise
            // take the empty queue for idleness.
            busy_ = true;
            lock.unlock();
            if (trace_.received) trace_.received(request.due, request.bytes);
            std::vector<DeviceModel::Message> late;
            {
                std::lock_guard modelLock(modelMutex_);
                replies = model_.HandleMessage(request.bytes);
                if (settings_.lateDelay.count() > 0) late = model_.TakeLateReplies();
            }
            lock.lock();
            for (auto& reply : late)
                scheduled_.push_back({Clock::now() + settings_.lateDelay, std::move(reply)});
            answering = true;
        }

        if (!replies.empty()) {
            busy_ = true;
            lock.unlock();
            bool going = !answering || settings_.requestLatency.count() == 0 ||
                         SleepUntil(Clock::now() + settings_.requestLatency);
            for (const auto& reply : replies) {
                if (going && settings_.replyLatency.count() > 0)
                    going = SleepUntil(Clock::now() + settings_.replyLatency);
                if (!going) break;
                SendReply(reply);
            }
            lock.lock();
            busy_ = false;
            // Back to the queues without waiting: a message that came while the lock was open has
            // already spent its notification.
            continue;
        }

        busy_ = false;
        idle_.notify_all();
        Clock::time_point next = Clock::time_point::max();
        // Due times in inbox_ never decrease, so its front is enough; scheduled_ is unsorted and
        // searched whole.
        if (!inbox_.empty()) next = inbox_.front().due;
        for (const Scheduled& s : scheduled_) next = std::min(next, s.due);
        if (next == Clock::time_point::max()) {
            wake_.wait(lock);
        } else {
            wake_.wait_until(lock, next);
        }
    }
    busy_ = false;
    idle_.notify_all();
}

void ModelRunner::SendReply(const std::vector<uint8_t>& reply) {
    if (settings_.wireSpeed) {
        // The host has the reply once its last byte has crossed the cable.
        const Clock::time_point done =
            std::max(Clock::now(), outFree_) + kByteTime * static_cast<int64_t>(reply.size());
        outFree_ = done;
        // When stopping interrupts the transfer, the reply is neither sent nor traced.
        if (!SleepUntil(done)) return;
    }
    const int sent = send_ ? send_(reply) : 0;
    if (trace_.sent) trace_.sent(Clock::now(), reply, sent);
}

}  // namespace rqt60
