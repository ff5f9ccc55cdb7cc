#include "update/worker_thread.h"

#include <system_error>
#include <utility>

namespace rqt60 {

WorkerThread::WorkerThread(std::function<void()> wake)
    : wake_(std::move(wake)), windowThread_(std::this_thread::get_id()) {}

bool WorkerThread::Start(std::function<void()> body) {
    // The previous worker may be waiting for the very call this stack is running.
    if (inCall_ > 0 && worker_.joinable()) return false;
    FinishWorker();
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        workerEnded_ = false;
    }
    try {
        worker_ = std::thread([this, body = std::move(body)] {
            body();
            std::lock_guard lock(mutex_);
            workerEnded_ = true;
            changed_.notify_all();
            if (!closed_) wake_();  // lets the window thread join us without waiting
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool WorkerThread::Call(std::function<void()> fn) {
    if (std::this_thread::get_id() == windowThread_) {
        fn();
        return true;
    }
    auto call = std::make_shared<PendingCall>();
    call->fn = std::move(fn);
    std::unique_lock lock(mutex_);
    if (closed_) return false;
    queue_.push_back(call);
    // The window thread may be waiting in FinishWorker rather than in its event loop.
    changed_.notify_all();
    wake_();
    changed_.wait(lock, [&] { return call->done || closed_; });
    return call->done;
}

void WorkerThread::RunCall(const std::shared_ptr<PendingCall>& call) {
    ++inCall_;
    call->fn();
    --inCall_;
    std::lock_guard lock(mutex_);
    call->done = true;
    changed_.notify_all();
}

bool WorkerThread::ServePending() {
    for (;;) {
        std::shared_ptr<PendingCall> call;
        {
            std::lock_guard lock(mutex_);
            if (closed_ || queue_.empty()) break;
            call = std::move(queue_.front());
            queue_.pop_front();
        }
        RunCall(call);
    }
    bool ended = false;
    {
        std::lock_guard lock(mutex_);
        ended = workerEnded_;
    }
    // A worker blocked in a call that runs further down this stack has not ended, so this join
    // never waits on ourselves.
    if (ended && worker_.joinable()) {
        worker_.join();
        return true;
    }
    return false;
}

void WorkerThread::FinishWorker() {
    while (worker_.joinable()) {
        std::shared_ptr<PendingCall> call;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return closed_ || workerEnded_ || !queue_.empty(); });
            if (closed_ || queue_.empty()) break;  // ended, or calls now return at once
            call = std::move(queue_.front());
            queue_.pop_front();
        }
        RunCall(call);
    }
    if (worker_.joinable()) worker_.join();
}

void WorkerThread::Close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        queue_.clear();
        changed_.notify_all();
    }
    if (worker_.joinable()) worker_.join();
}

}  // namespace rqt60
