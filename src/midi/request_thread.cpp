/*
 * Callers append closures under the mutex and get a ticket, the count of requests queued so far;
 * one worker runs them in that order and counts each as done afterwards. Because the order is
 * strict, a ticket has run exactly when the done count has reached it, so a waiter needs nothing
 * but that number. Worker and waiters share one condition variable, which is why every change
 * wakes all of them.
 */
#include "midi/request_thread.h"

namespace rqt60 {

RequestThread::RequestThread() : thread_([this] { Loop(); }) {}

RequestThread::~RequestThread() {
    Finish();
}

void RequestThread::Finish() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // The destructor calls this again after an explicit Finish; the thread is then no longer
    // joinable and the second call returns at once.
    if (thread_.joinable()) thread_.join();
}

uint64_t RequestThread::Push(std::function<void()> request) {
    uint64_t ticket = 0;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(request));
        ticket = ++queued_;
    }
    changed_.notify_all();
    return ticket;
}

void RequestThread::Queue(std::function<void()> request) {
    Push(std::move(request));
}

bool RequestThread::WaitDone(uint64_t ticket, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return done_ >= ticket; });
}

bool RequestThread::Run(std::function<void()> request, std::chrono::milliseconds limit) {
    return WaitDone(Push(std::move(request)), limit);
}

bool RequestThread::Drain(std::chrono::milliseconds limit) {
    uint64_t last = 0;
    {
        std::lock_guard lock(mutex_);
        last = queued_;
    }
    // If nothing was ever queued, the ticket is 0 and the wait succeeds immediately.
    return WaitDone(last, limit);
}

void RequestThread::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, and nothing left to run
        std::function<void()> request = std::move(queue_.front());
        queue_.pop_front();
        // Unlocked while the request runs, so others can queue or time out meanwhile, and a
        // request may itself queue another.
        lock.unlock();
        request();
        request = nullptr;  // what it holds goes before it counts as done
        lock.lock();
        ++done_;
        changed_.notify_all();
    }
}

}  // namespace rqt60
