// One worker thread at a time, and the calls it makes into the window thread.
//
// The worker's display calls must complete on the window thread before the worker goes on, yet
// the window thread must be able to close at any moment, also while one of those calls is on its
// own stack (an error box's event loop). So a call the worker is waiting for is answered either
// by the window thread running it, or at once by Close, which never waits for the call itself.
//
// Protection: queue_, closed_, workerEnded_ and each PendingCall's done are guarded by mutex_;
// worker_ and inCall_ are touched by the window thread only.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace rqt60 {

class WorkerThread {
  public:
    // `wake` asks the window thread to run ServePending soon; called from the worker with
    // mutex_ held, so never after Close has returned.
    explicit WorkerThread(std::function<void()> wake);
    ~WorkerThread() { Close(); }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Window thread. Finishes a previous worker (serving its last calls), then runs `body` on a
    // new thread. False when closed or when no thread could be started.
    bool Start(std::function<void()> body);

    // Worker thread: runs `fn` on the window thread and returns true once it has run; false at
    // once after Close, and then `fn` never runs. On the window thread `fn` runs directly. `fn` may
    // outlive the caller's frame: it must own what it uses.
    bool Call(std::function<void()> fn);

    // Window thread: runs the queued calls, then joins a worker that has ended. Returns true
    // when it joined one.
    bool ServePending();
    // Window thread: serves the worker's calls until it has ended, then joins it.
    void FinishWorker();
    // Window thread: from now on every call is answered at once without running; queued calls
    // are dropped and a waiting worker released; then joins the worker. Safe to run again.
    void Close();

    // Window thread: a call of the worker's is running on the window thread's stack.
    bool inCall() const { return inCall_ > 0; }
    // Window thread: a worker was started and has not been joined.
    bool hasWorker() const { return worker_.joinable(); }

  private:
    struct PendingCall {
        std::function<void()> fn;
        bool done = false;
    };
    void RunCall(const std::shared_ptr<PendingCall>& call);

    std::function<void()> wake_;
    const std::thread::id windowThread_;
    std::mutex mutex_;
    std::condition_variable changed_;  // a call queued or done, the worker ended, closed
    std::deque<std::shared_ptr<PendingCall>> queue_;
    bool closed_ = false;
    bool workerEnded_ = false;
    std::thread worker_;
    int inCall_ = 0;
};

}  // namespace rqt60
