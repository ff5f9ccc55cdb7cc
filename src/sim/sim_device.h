// Hosts the device model behind MIDI ports: messages arrive from the MIDI system's thread, a
// worker of our own answers them with the latency, wire speed and late releases asked for.
//
// Threads: Receive runs on the MIDI system's delivery thread and only queues (under mutex_).
// The worker owns model_ while it runs and is the only one that sends and traces; Stop joins it,
// after which model_ belongs to the caller again.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "protocol/device_model.h"

namespace rqt60::sim {

class SimDevice {
  public:
    using Clock = std::chrono::steady_clock;
    using SendFunction = std::function<int(std::span<const uint8_t>)>;
    using ReasonFunction = std::function<std::string()>;  // why the last send failed

    struct Settings {
        std::chrono::milliseconds latency{0};       // before the replies to each request
        std::chrono::milliseconds lateDelay{1500};  // held-back replies go out this much later
        bool wireSpeed = false;                     // 320 us per byte, both directions
        bool trace = false;                         // each message on stderr
    };

    // Per byte on a MIDI cable: 10 bits at 31250 baud.
    static constexpr std::chrono::microseconds kByteTime{320};

    SimDevice(DeviceModel model, Settings settings);
    ~SimDevice();
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    // Starts answering through send. Messages received before are answered then. The trace
    // shows why a reply was not sent when `why` is given.
    void Start(SendFunction send, ReasonFunction why = nullptr);
    // Stops the worker; messages still queued are not answered.
    void Stop();
    // A message from the host, on any thread.
    void Receive(std::span<const uint8_t> message);
    // A line about the MIDI system (a connection, an xrun) for the trace, on any thread.
    void Notice(const std::string& text);

    // After Stop (or before Start): the model itself.
    DeviceModel& model() { return model_; }

  private:
    struct Arrival {
        Clock::time_point received;  // when the MIDI system delivered it
        Clock::time_point due;       // when its last byte would be in, at wire speed
        std::vector<uint8_t> bytes;
    };

    void Run();
    // Waits until `when`; false when stopping.
    bool SleepUntil(Clock::time_point when);
    void SendReply(const std::vector<uint8_t>& reply);
    void Trace(Clock::time_point at, const char* direction, std::span<const uint8_t> bytes,
               const char* note);

    const Settings settings_;
    const Clock::time_point start_ = Clock::now();
    DeviceModel model_;            // the worker's while it runs
    SendFunction send_;            // set before the worker starts
    ReasonFunction why_;           // likewise
    Clock::time_point outFree_{};  // worker only: when our last reply left the wire

    std::mutex mutex_;  // guards the fields below
    std::condition_variable wake_;
    std::deque<Arrival> inbox_;
    Clock::time_point inFree_{};  // when the host's last message finished arriving
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace rqt60::sim
