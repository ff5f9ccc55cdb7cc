// The update procedures against the device model, through the in-process MIDI system, the
// real ports and the real reply listener, with a display that records every call.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/device_model.h"
#include "midi/virtual/virtual_midi_system.h"
#include "support/device_classes.h"
#include "support/fast_timing.h"
#include "update/device_link.h"
#include "update/display_surface.h"
#include "update/message_texts.h"
#include "update/update_context.h"

namespace rqt60::testing {

using namespace std::chrono_literals;

// Erases and writes the first 4 KiB of the MAIN region: 16 blocks.
inline constexpr std::array<UpdatePlanEntry, 2> kSmallPlan{{
    {PlanAction::kErase, 0x40000, 0x1000, 0},
    {PlanAction::kWrite, 0x40000, 0x1000, kMainImageId},
}};

// Every call in order, as text: "stage:erase|write|verify|update-mode|compare", "status:..",
// "step:..", "range:N", "pos:N", "error:N", "warning:N", "report:<text>", "endbusy", "execute:0|1",
// "clear", "short-reads:N". Message boxes return at once. Calls come from the worker; `hook` runs
// on it after each call is recorded. Guarded by mutex_.
class RecordingDisplay final : public DisplaySurface {
  public:
    explicit RecordingDisplay(UpdateSession& session) : session_(session) {}

    void SetStage(RunStage stage) override {
        static constexpr const char* kNames[] = {"erase", "write", "verify", "update-mode",
                                                 "compare"};
        Record(std::string("stage:") + kNames[static_cast<int>(stage)]);
    }
    void SetStatusLine(const std::string& text) override { Record("status:" + text); }
    void SetStepCounter(const std::string& text) override { Record("step:" + text); }
    void SetProgressRange(int32_t maximum) override { Record("range:" + std::to_string(maximum)); }
    void SetProgressPosition(int32_t position) override {
        Record("pos:" + std::to_string(position));
    }
    void ShowErrorBox(int stringNumber) override {
        Record("error:" + std::to_string(stringNumber));
    }
    void ShowWarning(int stringNumber) override {
        Record("warning:" + std::to_string(stringNumber));
    }
    void ShowVersionReport(const VersionReport& report) override {
        Record("report:" + report.text);
        std::lock_guard lock(mutex_);
        report_ = report;
    }
    // The last report's rows.
    std::optional<VersionReport> report() {
        std::lock_guard lock(mutex_);
        return report_;
    }
    // With `eraseAnswer` set the display asks before the erase, as the window does, records the
    // question ("question") and answers with it; unset, it asks nothing, as the CLI under -q.
    bool AsksBeforeErase() const override { return eraseAnswer.has_value(); }
    bool ConfirmErase(const EraseQuestion& question) override {
        Record("question");
        std::lock_guard lock(mutex_);
        questions_.push_back(question);
        return eraseAnswer.value_or(true);
    }
    std::vector<EraseQuestion> questions() {
        std::lock_guard lock(mutex_);
        return questions_;
    }
    void EndBusy() override {
        Record("endbusy");
        session_.busy = 0;  // as the real surface: buttons first, busy last
    }
    void EnableExecute(bool enable) override { Record(enable ? "execute:1" : "execute:0"); }
    void AnnounceShortReads(int32_t length, std::chrono::seconds) override {
        Record("short-reads:" + std::to_string(length));
    }
    void ClearStatusTexts() override { Record("clear"); }
    void EndRun(const RunOutcome& o) override {
        std::lock_guard lock(mutex_);
        outcome_ = o;
    }
    // How the run ended, reported apart from the calls above.
    std::optional<RunOutcome> outcome() {
        std::lock_guard lock(mutex_);
        return outcome_;
    }

    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<int> errors() {
        std::vector<int> out;
        for (const std::string& c : calls())
            if (c.rfind("error:", 0) == 0) out.push_back(std::stoi(c.substr(6)));
        return out;
    }
    int Count(const std::string& call) {
        int n = 0;
        for (const std::string& c : calls()) n += c == call;
        return n;
    }
    // What a real display would show now: the step counter, status line and position.
    struct Shown {
        std::string step, status;
        int32_t position = 0;
        bool operator==(const Shown&) const = default;
    };
    Shown shown() {
        Shown s;
        for (const std::string& c : calls()) {
            if (c.rfind("step:", 0) == 0) s.step = c.substr(5);
            if (c.rfind("status:", 0) == 0) s.status = c.substr(7);
            if (c.rfind("pos:", 0) == 0) s.position = std::stoi(c.substr(4));
            if (c == "clear") s = Shown{};
        }
        return s;
    }

    std::function<void(const std::string&)> hook;  // set before the worker starts
    std::optional<bool> eraseAnswer;               // likewise

  private:
    void Record(std::string call) {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(call);
        }
        if (hook) hook(call);
    }
    UpdateSession& session_;
    std::mutex mutex_;
    std::vector<std::string> calls_;
    std::optional<RunOutcome> outcome_;
    std::optional<VersionReport> report_;
    std::vector<EraseQuestion> questions_;
};

// Passes the worker's requests to the output port; `hook` runs after each one has gone out.
class TapSink final : public SysExSink {
  public:
    explicit TapSink(SysExSink& next) : next_(next) {}
    int SendLongMessage(std::span<const uint8_t> message) override {
        const int sent = next_.SendLongMessage(message);
        if (hook) hook(ClassifyHostMessage(message));
        return sent;
    }
    std::function<void(RequestKind)> hook;  // set before the worker starts

  private:
    SysExSink& next_;
};

struct Rig {
    explicit Rig(DeviceModel model = DeviceModel{}, VirtualMidiSystem::Options options = {})
        : portName(options.deviceName), midi(std::move(model), std::move(options)) {
        link.StartListener();
        link.OpenPortsToDevice(portName, portName);
    }

    UpdateContext context() {
        UpdateContext c{session, tap, display, timing};
        c.device = device;
        c.device.plan = plan;
        c.loadImage = loadImage;
        return c;
    }
    void Faults(std::vector<FaultRule> rules) {
        midi.WithModel([&](DeviceModel& m) { m.SetFaultPlan({std::move(rules)}); });
    }
    // The window's close, while the worker runs.
    void Close() { link.Close(); }

    // Runs a procedure on its own worker thread as the dialog's handlers do, and waits for it
    // and for the device to have handled everything sent.
    int Run(const std::function<int(const UpdateContext&)>& procedure) {
        link.BeginRun();
        int result = 0;
        const UpdateContext c = context();
        std::thread worker([&] { result = procedure(c); });
        worker.join();
        midi.WaitUntilIdle();
        return result;
    }

    // Host requests the device saw, without the listener's own answers.
    std::vector<LoggedRequest> Requests() {
        return midi.WithModel([](DeviceModel& m) {
            std::vector<LoggedRequest> out;
            for (const LoggedRequest& r : m.log())
                if (r.kind != RequestKind::Ack && r.kind != RequestKind::IdentityReply)
                    out.push_back(r);
            return out;
        });
    }
    int Count(RequestKind kind) {
        return midi.WithModel([kind](DeviceModel& m) { return m.CountRequests(kind); });
    }
    // The IdentityRequests of the identification: those before any other request. Later ones
    // are fences (update/exchange.h).
    int IdentityTries() {
        int n = 0;
        for (const LoggedRequest& r : Requests()) {
            if (r.kind != RequestKind::Identity) break;
            ++n;
        }
        return n;
    }
    std::vector<uint8_t> Flash(uint32_t address, uint32_t length) {
        return midi.WithModel([&](DeviceModel& m) {
            auto f = m.flash().subspan(address, length);
            return std::vector<uint8_t>(f.begin(), f.end());
        });
    }

    const std::string portName;  // the device's ports
    VirtualMidiSystem midi;
    DeviceLink link{midi};
    UpdateSession& session = link.session();
    CMidiOutPort& out = link.out();
    CMidiInPort& in = link.in();
    TapSink tap{out};
    RecordingDisplay display{session};
    UpdateTiming timing = FastTiming();
    DeviceProfile device = kRqt60Profile;  // its plan is `plan`
    std::span<const UpdatePlanEntry> plan = kSmallPlan;
    ImageLookup loadImage = LoadFirmwareImage;
};

inline DeviceModel ModelWithStamps(const char* boot, const char* sub, const char* main) {
    DeviceModel model;
    if (boot) model.SetStamp(kBootRegion, boot);
    if (sub) model.SetStamp(kSubRegion, sub);
    if (main) model.SetStamp(kMainRegion, main);
    return model;
}

}  // namespace rqt60::testing
