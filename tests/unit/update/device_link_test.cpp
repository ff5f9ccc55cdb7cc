// The host's link to the device: opening the device's ports by name, and the close in every
// phase of a run, with no window or terminal around it.
#include "update/device_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "procedure_rig.h"
#include "support/outcome_display.h"
#include "update/exchange.h"
#include "update/message_texts.h"
#include "update/update_run.h"
#include "update/version_report.h"

namespace rqt60 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(DeviceLink, OpensTheNamedPortsAndSaysWhichOneFailed) {
    VirtualMidiSystem::Options options;
    options.inputPorts = {"Midi Through", "TARN RQT-60"};
    options.outputPorts = {"Midi Through", "TARN RQT-60"};
    VirtualMidiSystem midi(DeviceModel{}, options);
    DeviceLink link(midi);
    std::string reason;
    EXPECT_EQ(link.OpenPortsToDevice("TARN RQT-60 (2)", "TARN RQT-60", &reason),
              Text::kCantOpenMidiOut);
    EXPECT_NE(reason.find("TARN RQT-60 (2)"), std::string::npos) << reason;
    EXPECT_FALSE(link.out().isOpen());

    reason.clear();
    EXPECT_EQ(link.OpenPortsToDevice("TARN RQT-60", "", &reason), Text::kCantOpenMidiIn);
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(link.out().isOpen());  // the output stays open
    EXPECT_FALSE(link.in().isOpen());

    EXPECT_EQ(link.OpenPortsToDevice("TARN RQT-60", "TARN RQT-60"), 0);
    EXPECT_TRUE(link.in().isOpen());
    link.Close();
    EXPECT_FALSE(link.out().isOpen());
    EXPECT_FALSE(link.in().isOpen());
    EXPECT_EQ(link.OpenPortsToDevice("TARN RQT-60", "TARN RQT-60"), Text::kCantOpenMidiOut);
}

// The close with a worker in each phase of its run, the device holding back the answer it waits
// for: the worker ends at once and shows nothing, the listener has stopped, the ports are closed,
// and the status stays 255 for any wait still to come.
TEST(DeviceLink, CloseInEachPhaseReleasesTheWorkerAtOnce) {
    using Action = FaultRule::Action;
    struct Phase {
        const char* name;
        RequestKind held;
        std::function<int(const UpdateContext&)> procedure;
    };
    const std::vector<Phase> phases = {
        {"identification", RequestKind::Identity, UpdateThreadProc},
        {"update mode", RequestKind::EnterUpdate, UpdateThreadProc},
        {"erase", RequestKind::Erase, UpdateThreadProc},
        {"write", RequestKind::Write, UpdateThreadProc},
        {"read-back", RequestKind::Read, UpdateThreadProc},
        {"version read", RequestKind::Read, VersionCheckThreadProc},
    };
    for (const Phase& p : phases) {
        SCOPED_TRACE(p.name);
        testing::Rig rig;
        rig.timing = kBuiltInTiming;  // a close that waited for a time-out would take seconds
        FaultRule hold;
        hold.action = Action::Late;  // kept until released, which never happens
        hold.on = p.held;
        rig.Faults({hold});
        std::atomic<bool> held{false};
        rig.tap.hook = [&](RequestKind k) {
            if (k == p.held) held = true;
        };

        rig.link.BeginRun();
        const UpdateContext context = rig.context();
        std::thread worker([&] { p.procedure(context); });
        const auto deadline = Clock::now() + 20s;
        while (!held && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(held);

        const auto start = Clock::now();
        rig.link.Close();
        worker.join();
        EXPECT_LT(Clock::now() - start, 1s);
        EXPECT_TRUE(rig.display.errors().empty());
        EXPECT_EQ(rig.display.outcome(), RunOutcome{RunOutcome::Kind::Closing});
        EXPECT_EQ(rig.session.listening, 0);
        EXPECT_EQ(rig.session.replyStatus, ReplyStatus::kClosing);
        // A request still to come ends at once, without waiting for its answer.
        EXPECT_EQ(Exchange(context, kResultAnswer, 10s, [] { return 0; }).end,
                  ExchangeEnd::Closing);
        EXPECT_FALSE(rig.out.isOpen());
        EXPECT_FALSE(rig.in.isOpen());
        rig.link.Close();  // again: nothing more happens
    }
}

// A MIDI system a host holds over its life that can go away and be opened again, as a JACK
// server stopped and started again is: each opening is a new in-process system.
class ReopenedSystem : public MidiSystem {
  public:
    ReopenedSystem() { Reopen(); }
    void Reopen() {
        VirtualMidiSystem::Options options;
        options.inputPorts = options.outputPorts = {"Midi Through", "TARN RQT-60"};
        // As on a real system, a request's answer comes a moment after the request.
        options.replyLatency = std::chrono::milliseconds(20);
        DeviceModel model;
        model.SetStamp(kBootRegion, "1.00");
        current_ = std::make_unique<VirtualMidiSystem>(std::move(model), options);
        current_->SetGoneHandler(onGone_);
    }
    void GoAway() { current_->GoAway(); }

    std::string name() const override { return current_->name(); }
    bool alive() const override { return current_->alive(); }
    std::vector<std::string> InputPortNames() override { return current_->InputPortNames(); }
    std::vector<std::string> OutputPortNames() override { return current_->OutputPortNames(); }
    std::unique_ptr<MidiInputConnection> OpenInput(const std::string& name, SysExCallback onMessage,
                                                   std::string* error) override {
        return current_->OpenInput(name, std::move(onMessage), error);
    }
    std::unique_ptr<MidiOutputConnection> OpenOutput(const std::string& name,
                                                     std::string* error) override {
        return current_->OpenOutput(name, error);
    }
    void SetGoneHandler(std::function<void()> onGone) override {
        onGone_ = onGone;
        current_->SetGoneHandler(std::move(onGone));
    }

  private:
    std::function<void()> onGone_;
    std::unique_ptr<VirtualMidiSystem> current_;
};

// The host keeps its link while the MIDI system goes and comes back: while it is gone, opening
// the ports says so; once it is open again, the ports open and a run works as before.
TEST(DeviceLink, WorksAgainOnceTheMidiSystemThatWentIsOpenAgain) {
    ReopenedSystem midi;
    {
        DeviceLink link(midi);
        midi.SetGoneHandler([&link] { link.MidiSystemGone(); });
        link.StartListener();
        const auto versionCheck = [&] {
            testing::OutcomeDisplay display;
            link.BeginRun();
            VersionCheckThreadProc(link.Context(display, testing::FastTiming()));
            return display.errors();
        };
        ASSERT_EQ(link.OpenPortsToDevice("TARN RQT-60", "TARN RQT-60"), 0);
        EXPECT_EQ(versionCheck(), std::vector<int>{});

        midi.GoAway();
        EXPECT_EQ(versionCheck(), std::vector<int>{Text::kMidiSystemGone});
        std::string reason;
        EXPECT_EQ(link.OpenPortsToDevice("TARN RQT-60", "TARN RQT-60", &reason),
                  Text::kMidiSystemGone);
        EXPECT_FALSE(reason.empty());

        link.ClosePorts();
        midi.Reopen();
        ASSERT_EQ(link.OpenPortsToDevice("TARN RQT-60", "TARN RQT-60"), 0);
        EXPECT_EQ(versionCheck(), std::vector<int>{});
        EXPECT_EQ(versionCheck(), std::vector<int>{});  // and again, not by chance
        link.Close();
    }
    midi.SetGoneHandler(nullptr);
}

}  // namespace
}  // namespace rqt60
