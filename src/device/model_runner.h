// Runs the device model behind some ports as the device itself would: the host's messages queue
// up as they arrive (Receive, on any thread), one thread of the host's own answers them in
// order, with the latency and the cable's time asked for, and hands each reply to a send
// function; replies a fault holds back go out later, or when released. The simulator and the
// in-process MIDI system both host the model with it.
//
// Threads: Receive, ReleaseLateReplies, Discard and WaitUntilIdle on any thread, under mutex_.
// The model is the worker's while it handles a message and WithModel's otherwise (modelMutex_).
// Stop joins the worker; sends never run after it returns.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "device/device_model.h"

namespace rqt60 {

class ModelRunner {
  public:
    using Clock = std::chrono::steady_clock;
    // Sends one reply to the host: 1 when it went out.
    using SendFunction = std::function<int(std::span<const uint8_t>)>;
    // What happens, for tracing: a message received (with the time it arrived whole), and a
    // reply sent (with what the send function said).
    struct Trace {
        std::function<void(Clock::time_point, std::span<const uint8_t>)> received;
        std::function<void(Clock::time_point, std::span<const uint8_t>, int sent)> sent;
    };

    struct Settings {
        std::chrono::microseconds requestLatency{0};  // before the replies to each request
        std::chrono::microseconds replyLatency{0};    // before each reply
        // Held-back replies go out this long after their request; zero keeps them until
        // ReleaseLateReplies.
        std::chrono::milliseconds lateDelay{0};
        bool wireSpeed = false;  // a MIDI cable's time, both ways
    };

    // Per byte on a MIDI cable: 10 bits at 31250 baud.
    static constexpr std::chrono::microseconds kByteTime{320};

    ModelRunner(DeviceModel model, Settings settings);
    ~ModelRunner() { Stop(); }
    ModelRunner(const ModelRunner&) = delete;
    ModelRunner& operator=(const ModelRunner&) = delete;

    // Starts answering through `send`; messages received before are answered then.
    void Start(SendFunction send, Trace trace = {});
    // Stops the worker at once (a latency is not waited out); what is still queued stays
    // unanswered.
    void Stop();

    // A message from the host.
    void Receive(std::span<const uint8_t> message);
    // Sends the replies the model holds back, now.
    void ReleaseLateReplies();
    // Forgets what is queued and held back, as a device switched off and on would.
    void Discard();
    // Waits until every message received so far has been answered.
    void WaitUntilIdle();

    // Runs f on the model, never while the worker handles a message.
    template <typename F>
    auto WithModel(F&& f) {
        std::lock_guard lock(modelMutex_);
        return f(model_);
    }

  private:
    struct Arrival {
        Clock::time_point due;  // when its last byte is in
        std::vector<uint8_t> bytes;
    };
    struct Scheduled {
        Clock::time_point due;
        std::vector<uint8_t> reply;
    };

    void Run();
    // Waits until `when`; false when stopping.
    bool SleepUntil(Clock::time_point when);
    void SendReply(const std::vector<uint8_t>& reply);

    const Settings settings_;
    SendFunction send_;            // set before the worker starts
    Trace trace_;                  // likewise
    Clock::time_point outFree_{};  // worker only: when our last reply left the cable

    std::mutex modelMutex_;  // guards model_
    DeviceModel model_;

    std::mutex mutex_;              // guards the fields below
    std::condition_variable wake_;  // work queued, a reply due, or stopping
    std::condition_variable idle_;  // nothing left to answer
    std::deque<Arrival> inbox_;
    std::vector<Scheduled> scheduled_;
    Clock::time_point inFree_{};  // when the host's last message finished arriving
    bool busy_ = false;           // the worker is answering
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace rqt60
