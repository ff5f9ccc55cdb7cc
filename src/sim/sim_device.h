// The simulator's device: the device model hosted behind the simulator's ports, with the timing
// asked for on its command line, and --trace's lines on stderr.
//
// Threads: Receive runs on the MIDI system's delivery thread; the host's worker answers, sends
// and traces; Notice runs on a MIDI-system thread. Stop joins the worker.
#pragma once

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "device/device_model.h"
#include "device/model_runner.h"

namespace rqt60::sim {

class SimDevice {
  public:
    using Clock = ModelRunner::Clock;
    using SendFunction = ModelRunner::SendFunction;
    using ReasonFunction = std::function<std::string()>;  // why the last send failed

    struct Settings {
        std::chrono::milliseconds latency{0};       // before the replies to each request
        std::chrono::milliseconds lateDelay{1500};  // held-back replies go out this much later
        bool wireSpeed = false;                     // 320 us per byte, both directions
        bool trace = false;                         // each message on stderr
    };

    static constexpr std::chrono::microseconds kByteTime = ModelRunner::kByteTime;

    SimDevice(DeviceModel model, Settings settings);

    // Starts answering through send. Messages received before are answered then. The trace
    // shows why a reply was not sent when `why` is given.
    void Start(SendFunction send, ReasonFunction why = nullptr);
    // Stops at once; messages still queued are not answered.
    void Stop() { runner_.Stop(); }
    // A message from the host, on any thread.
    void Receive(std::span<const uint8_t> message) { runner_.Receive(message); }
    // A line about the ports from the MIDI system, traced as such.
    void Notice(const std::string& text);

    template <typename F>
    auto WithModel(F&& f) {
        return runner_.WithModel(std::forward<F>(f));
    }

  private:
    void Trace(Clock::time_point at, std::string_view direction, std::span<const uint8_t> bytes,
               const char* note);

    const Settings settings_;
    const Clock::time_point start_ = Clock::now();
    ReasonFunction why_;  // set before the host starts
    ModelRunner runner_;  // last: its worker traces through the fields above
};

}  // namespace rqt60::sim
