// One worker at a time and its calls into the window thread, with the test's own thread as the
// window thread: calls run there, in order, and the close never waits for a call that is held.
#include "update/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace rqt60 {
namespace {

using namespace std::chrono_literals;

// The window thread's event loop, reduced to what the worker thread needs: serve until `done`.
template <typename Done>
void ServeUntil(WorkerThread& workers, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        workers.ServePending();
        std::this_thread::sleep_for(1ms);
    }
}

TEST(WorkerThread, CallsRunOnTheWindowThreadInOrderAndTheWorkerIsJoined) {
    const std::thread::id window = std::this_thread::get_id();
    WorkerThread workers([] {});
    std::vector<int> ran;  // the window thread's alone
    std::atomic<bool> onWindowThread{true};
    std::atomic<int> done{0};
    ASSERT_TRUE(workers.Start([&] {
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(workers.Call([&, i] {
                if (std::this_thread::get_id() != window) onWindowThread = false;
                ran.push_back(i);
            }));
        }
        done = 1;
    }));
    ServeUntil(workers, [&] { return !workers.hasWorker(); });
    EXPECT_FALSE(workers.hasWorker());
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(onWindowThread);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
}

// A worker waiting for its call (an error box the window has not yet shown) is released by the
// close, and the call never runs.
TEST(WorkerThread, CloseReleasesAWorkerWaitingForItsCall) {
    WorkerThread workers([] {});
    std::atomic<bool> queued{false};
    std::atomic<int> answered{-1};
    bool ran = false;
    ASSERT_TRUE(workers.Start([&] {
        queued = true;
        answered = workers.Call([&] { ran = true; }) ? 1 : 0;
        EXPECT_FALSE(workers.Call([&] { ran = true; }));  // answered at once from now on
    }));
    while (!queued) std::this_thread::yield();
    workers.Close();
    EXPECT_FALSE(workers.hasWorker());
    EXPECT_EQ(answered, 0);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(workers.Start([] {}));
}

// A new run first serves the previous worker's last calls, so two workers never overlap.
TEST(WorkerThread, StartFinishesThePreviousWorkerFirst) {
    WorkerThread workers([] {});
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    const auto body = [&] {
        most = std::max(most.load(), ++running);
        workers.Call([] {});
        --running;
    };
    ASSERT_TRUE(workers.Start(body));
    ASSERT_TRUE(workers.Start(body));
    ServeUntil(workers, [&] { return !workers.hasWorker(); });
    EXPECT_EQ(most, 1);
}

}  // namespace
}  // namespace rqt60
