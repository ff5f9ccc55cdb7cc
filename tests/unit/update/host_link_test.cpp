// The host's link to the device: opening the device's ports by name, and the close in every
// phase of a run, with no window or terminal around it.
#include "update/host_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "procedure_rig.h"
#include "update/exchange.h"
#include "update/update_run.h"
#include "update/version_report.h"

namespace rqt60 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(HostLink, OpensTheNamedPortsAndSaysWhichOneFailed) {
    VirtualMidiSystem::Options options;
    options.inputPorts = {"Midi Through", "TARN RQT-60"};
    options.outputPorts = {"Midi Through", "TARN RQT-60"};
    VirtualMidiSystem midi(DeviceModel{}, options);
    HostLink link(midi);
    std::string reason;
    EXPECT_EQ(link.OpenDevicePorts("TARN RQT-60 (2)", "TARN RQT-60", &reason),
              Text::kCantOpenMidiOut);
    EXPECT_NE(reason.find("TARN RQT-60 (2)"), std::string::npos) << reason;
    EXPECT_FALSE(link.out().isOpen());

    reason.clear();
    EXPECT_EQ(link.OpenDevicePorts("TARN RQT-60", "", &reason), Text::kCantOpenMidiIn);
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(link.out().isOpen());  // the output stays open
    EXPECT_FALSE(link.in().isOpen());

    EXPECT_EQ(link.OpenDevicePorts("TARN RQT-60", "TARN RQT-60"), 0);
    EXPECT_TRUE(link.in().isOpen());
    link.Close();
    EXPECT_FALSE(link.out().isOpen());
    EXPECT_FALSE(link.in().isOpen());
    EXPECT_EQ(link.OpenDevicePorts("TARN RQT-60", "TARN RQT-60"), Text::kCantOpenMidiOut);
}

// The close with a worker in each phase of its run, the device holding back the answer it waits
// for: the worker ends at once and shows nothing, the listener has stopped, the ports are closed,
// and the status stays 255 for any wait still to come.
TEST(HostLink, CloseInEachPhaseReleasesTheWorkerAtOnce) {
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

}  // namespace
}  // namespace rqt60
