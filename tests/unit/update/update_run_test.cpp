#include "update/update_run.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "procedure_rig.h"
#include "support/device_messages.h"
#include "update/flash_steps.h"
#include "update/version_report.h"

namespace rqt60 {
namespace {

using namespace std::chrono_literals;
using testing::kSmallPlan;
using testing::Rig;
using Action = FaultRule::Action;
using Kind = RequestKind;

std::vector<uint8_t> ImageBytes(int32_t id, size_t length) {
    const auto image = LoadFirmwareImage(id);
    return std::vector<uint8_t>(image->bytes.begin(), image->bytes.begin() + length);
}

bool Completed(Rig& rig) {
    return rig.display.shown().status == MessageText(Text::kUpdateCompleted);
}

// The shipped plan, and the same write given as "length 0": the whole image either way.
TEST(UpdateRun, FullRunSendsTheRequestsInOrderAndLeavesImage143InMain) {
    constexpr std::array<UpdatePlanEntry, 2> kWholeImageByZero{{
        {PlanAction::kErase, 0x40000, 0x40000, 0},
        {PlanAction::kWrite, 0x40000, 0, kMainImageId},
    }};
    for (std::span<const UpdatePlanEntry> plan :
         {std::span<const UpdatePlanEntry>(UpdatePlan),
          std::span<const UpdatePlanEntry>(kWholeImageByZero)}) {
        Rig rig(testing::ModelWithStamps("1.00", "1.10", "1.00"));
        rig.plan = plan;
        EXPECT_EQ(rig.Run(UpdateThreadProc), 0);

        const std::vector<LoggedRequest> sent = rig.Requests();
        ASSERT_GT(sent.size(), 1u + 1 + 2 + 1024 + 1);
        EXPECT_EQ(sent[0].kind, Kind::Identity);
        EXPECT_EQ(sent[1].kind, Kind::EnterUpdate);
        EXPECT_EQ(sent[2].kind, Kind::Erase);
        EXPECT_EQ(sent[2].address, 0x7F000u);
        EXPECT_EQ(sent[2].length, 0x1000u);
        EXPECT_EQ(sent[3].kind, Kind::Erase);
        EXPECT_EQ(sent[3].address, 0x40000u);
        EXPECT_EQ(sent[3].length, 0x40000u);
        for (uint32_t i = 0; i < 1024; ++i) {
            const LoggedRequest& w = sent[4 + i];
            ASSERT_EQ(w.kind, Kind::Write) << i;
            ASSERT_EQ(w.address, 0x40000u + 256 * i) << i;
            ASSERT_EQ(w.length, 256u) << i;
        }
        // Then read back, in reads of about 3.4 KiB after a 4-byte read and one of each longer
        // size, and the device's identity asked once the last has come, before the device is
        // told it is finished.
        const size_t reads = sent.size() - (4 + 1024 + 1 + 1);
        EXPECT_EQ(reads, 4u + 76);
        for (size_t i = 4 + 1024; i < sent.size() - 2; ++i) EXPECT_EQ(sent[i].kind, Kind::Read);
        EXPECT_EQ(sent[sent.size() - 2].kind, Kind::Identity);
        EXPECT_EQ(sent.back().kind, Kind::Finish);
        EXPECT_EQ(rig.Flash(kMainRegion, kRegionSize), ImageBytes(kMainImageId, kRegionSize));

        const auto calls = rig.display.calls();
        const auto at = [&](const std::string& call) {
            return std::find(calls.begin(), calls.end(), call) - calls.begin();
        };
        EXPECT_EQ(calls.front(), "step:0/2");
        // "Erasing Flash memory." from the EnterUpdateRequest until its reply, then emptied.
        EXPECT_LT(at("status:Erasing Flash memory."), at("status:"));
        EXPECT_LT(at("status:"), at("step:1/2"));
        EXPECT_LT(at("step:1/2"), at("step:2/2"));
        EXPECT_LT(at("step:2/2"), at("status:Data transmit  0 / 262144 "));
        EXPECT_LT(at("status:Data transmit  0 / 262144 "),
                  at("status:Data transmit  261888 / 262144 "));
        // The verify pass: its own stage, the bar from 0 again, the step counter left at 2/2.
        EXPECT_LT(at("status:Data transmit  261888 / 262144 "), at("stage:verify"));
        EXPECT_EQ(calls[at("stage:verify") + 2], "pos:0");
        EXPECT_LT(at("status:Verifying  0 / 262144 "), at("status:Verifying  258688 / 262144 "));
        EXPECT_EQ(rig.display.Count("step:2/2"), 1);
        EXPECT_EQ(
            std::vector<std::string>(calls.end() - 3, calls.end()),
            (std::vector<std::string>{"status:Version update completed.", "endbusy", "execute:0"}));
        EXPECT_EQ(rig.display.shown(),
                  (testing::RecordingDisplay::Shown{"2/2", "Version update completed.", 262144}));
        EXPECT_EQ(rig.display.Count("range:262144"), 2);  // the write, then the verify
        EXPECT_TRUE(rig.display.errors().empty());
        EXPECT_EQ(rig.session.busy, 0);
    }
}

TEST(UpdateRun, WriteOf1000BytesSendsThreeFullBlocksAndAShortOne) {
    constexpr std::array<UpdatePlanEntry, 1> kPlan{
        {{PlanAction::kWrite, 0x40000, 1000, kMainImageId}}};
    Rig rig;
    rig.plan = kPlan;
    rig.Run(UpdateThreadProc);
    std::vector<std::pair<uint32_t, uint32_t>> writes;
    for (const LoggedRequest& r : rig.Requests())
        if (r.kind == Kind::Write) writes.emplace_back(r.address, r.length);
    EXPECT_EQ(writes, (std::vector<std::pair<uint32_t, uint32_t>>{
                          {0x40000, 256}, {0x40100, 256}, {0x40200, 256}, {0x40300, 232}}));
    EXPECT_EQ(rig.display.shown(),
              (testing::RecordingDisplay::Shown{"1/1", "Version update completed.", 1000}));
}

// How a run ends: the message shown, what the display keeps, and the busy state.
struct Ending {
    std::string name;
    std::vector<FaultRule> faults;
    std::vector<int> errors;                 // empty: the run completes
    testing::RecordingDisplay::Shown shown;  // after the run
    bool cleared = false;                    // ClearStatusTexts after the message
    std::function<void(Rig&)> setUp = nullptr;
    std::function<void(Rig&)> check = nullptr;
    // Spaces the device's replies, so that each error reply is taken before the next one
    // arrives: replies that arrive together set the event only once.
    std::chrono::microseconds latency{0};
};

TEST(UpdateRun, Endings) {
    const FaultRule dropIdentity{Action::Drop, Kind::Identity, 0, 3};
    const std::string erasing(MessageText(Text::kErasing));
    const std::vector<Ending> endings = {
        {"output port closed", {}, {113}, {}, true, [](Rig& r) { r.out.Close(); }},
        {"no identity reply after three requests",
         {dropIdentity},
         {102},
         {},
         true,
         nullptr,
         [](Rig& r) { EXPECT_EQ(r.IdentityTries(), 3); }},
        {"third identity request answered",
         {{Action::Drop, Kind::Identity, 0, 2}},
         {},
         {"2/2", "Version update completed.", 4096},
         false,
         nullptr,
         [](Rig& r) { EXPECT_EQ(r.IdentityTries(), 3); }},
        {"family 115",
         {},
         {105},
         {},
         true,
         [](Rig& r) { r.midi.WithModel([](DeviceModel& m) { m.config().family = 115; }); }},
        {"member 7",
         {},
         {105},
         {},
         true,
         [](Rig& r) { r.midi.WithModel([](DeviceModel& m) { m.config().member = 7; }); }},
        {"status 11 during identification",
         {{Action::Status, Kind::Identity, 0, 1, 11}},
         {105},
         {},
         true},
        {"no reply to EnterUpdateRequest", {{Action::Drop, Kind::EnterUpdate}}, {103}, {}, true},
        {"device refuses update mode",
         {},
         {106},
         {},
         true,
         [](Rig& r) {
             r.midi.WithModel([](DeviceModel& m) { m.config().refuseUpdateMode = true; });
         },
         [](Rig& r) { EXPECT_EQ(r.Count(Kind::Erase), 0); }},
        // A repeated Identity Reply, or a wake-up without a status, never answers the
        // EnterUpdateRequest: the device's refusal does, and nothing is erased.
        {"identity reply twice, update mode refused",
         {{.action = Action::Duplicate, .on = Kind::Identity}},
         {106},
         {},
         true,
         [](Rig& r) {
             r.midi.WithModel([](DeviceModel& m) { m.config().refuseUpdateMode = true; });
         },
         [](Rig& r) { EXPECT_EQ(r.Count(Kind::Erase) + r.Count(Kind::Write), 0); },
         20ms},
        {"a wake-up without a status before the refusal",
         {{.action = Action::MessageFirst,
           .on = Kind::EnterUpdate,
           .message = {0xF0, 0x52, 0x00, 0x00, 0x60, 0x05, 0xF7}}},
         {106},
         {},
         true,
         [](Rig& r) {
             r.midi.WithModel([](DeviceModel& m) { m.config().refuseUpdateMode = true; });
         },
         [](Rig& r) { EXPECT_EQ(r.Count(Kind::Erase), 0); }},
        // A stray success taken for the answer: the refusal that follows within the pause
        // still stops the run before the erase.
        {"a stray success, then the refusal",
         {{.action = Action::MessageFirst,
           .on = Kind::EnterUpdate,
           .message = testing::ResultReply(0)}},
         {106},
         {},
         true,
         [](Rig& r) {
             r.timing.planPause = 200ms;
             r.midi.WithModel([](DeviceModel& m) { m.config().refuseUpdateMode = true; });
         },
         [](Rig& r) { EXPECT_EQ(r.Count(Kind::Erase), 0); }},
        // A status 0 is no identity: the device's own reply identifies it.
        {"a stray success before the identity reply",
         {{.action = Action::MessageFirst,
           .on = Kind::Identity,
           .message = testing::ResultReply(0)}},
         {},
         {"2/2", "Version update completed.", 4096},
         false,
         nullptr,
         [](Rig& r) { EXPECT_EQ(r.IdentityTries(), 1); }},
        // Not a MIDI data byte: a failure, never taken for the program's own 255 (closing).
        {"status byte 0xFF to the EnterUpdateRequest",
         {{.action = Action::MessageFirst,
           .on = Kind::EnterUpdate,
           .message = {0xF0, 0x52, 0x00, 0x00, 0x00, 0xFF, 0xF7}}},
         {107},
         {},
         true},
        {"EnterUpdateRequest refused with 5",
         {{Action::Status, Kind::EnterUpdate, 0, 1, 5}},
         {107},
         {},
         true},
        {"no erase reply", {{Action::Drop, Kind::Erase, 1}}, {104}, {"1/2", erasing, 1}},
        {"six erase error replies waited past",
         {{Action::StatusThenAnswer, Kind::Erase, 0, 1, 9, 6}},
         {},
         {"2/2", "Version update completed.", 4096},
         false,
         nullptr,
         [](Rig& r) { EXPECT_EQ(r.Count(Kind::Erase), 2); },
         30ms},
        {"seventh erase error reply",
         {{Action::StatusThenAnswer, Kind::Erase, 1, 1, 9, 7}},
         {107},
         {"1/2", erasing, 1},
         false,
         nullptr,
         [](Rig& r) { EXPECT_EQ(r.Count(Kind::Erase), 2); },
         30ms},
        // Time-outs and error replies share one counter per block, reset by an acknowledgement.
        {"two blocks failing 31 times each, then acknowledged",
         {{Action::Drop, Kind::Write, 0, 1},
          {Action::Status, Kind::Write, 1, 30, 3},
          {Action::Status, Kind::Write, 32, 31, 3}},
         {},
         {"2/2", "Version update completed.", 4096},
         false,
         nullptr,
         [](Rig& r) { EXPECT_EQ(r.Count(Kind::Write), 16 + 62); }},
        {"32nd failure an error reply",
         {{Action::Drop, Kind::Write, 1, 1}, {Action::Status, Kind::Write, 2, 31, 3}},
         {107},
         {"2/2", "Data transmit  256 / 4096 ", 256},
         false,
         nullptr,
         [](Rig& r) { EXPECT_EQ(r.Count(Kind::Write), 1 + 32); }},
        {"32nd failure a time-out",
         {{Action::Status, Kind::Write, 1, 31, 3}, {Action::Drop, Kind::Write, 32, 1}},
         {117},
         {"2/2", "Data transmit  256 / 4096 ", 256},
         false,
         nullptr,
         [](Rig& r) { EXPECT_EQ(r.Count(Kind::Write), 1 + 32); }},
        {"missing image",
         {},
         {107},
         {"2/2", erasing, 10},
         false,
         [](Rig& r) { r.loadImage = [](int32_t) { return std::optional<FirmwareImage>(); }; },
         [](Rig& r) { EXPECT_EQ(r.Count(Kind::Write), 0); }},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        VirtualMidiSystem::Options options;
        options.replyLatency = e.latency;
        Rig rig(DeviceModel{}, options);
        if (e.setUp) e.setUp(rig);
        rig.Faults(e.faults);
        EXPECT_EQ(rig.Run(UpdateThreadProc), 0);
        EXPECT_EQ(rig.display.errors(), e.errors);
        EXPECT_EQ(rig.display.shown(), e.shown);
        EXPECT_EQ(rig.display.Count("clear"), e.cleared ? 1 : 0);
        EXPECT_EQ(rig.display.Count("endbusy"), 1);
        EXPECT_EQ(rig.session.busy, 0);
        const auto calls = rig.display.calls();
        if (e.errors.empty()) {
            EXPECT_EQ(calls.back(), "execute:0");
            EXPECT_EQ(rig.Flash(kMainRegion, 4096), ImageBytes(kMainImageId, 4096));
        } else {
            // The message comes first, then the texts are cleared (if at all), then busy ends.
            const auto box =
                std::find(calls.begin(), calls.end(), "error:" + std::to_string(e.errors[0]));
            EXPECT_EQ(calls.end() - box, e.cleared ? 3 : 2);
            EXPECT_EQ(calls.back(), "endbusy");
            EXPECT_EQ(rig.Count(Kind::Finish), 0);
        }
        if (e.check) e.check(rig);
    }
}

// A plan touching the BOOT region: the check reads the device's BOOT stamp once, and when it
// equals image 142's every row at address 0 is skipped, though its step is still shown.
constexpr std::array<UpdatePlanEntry, 3> kBootPlan{{
    {PlanAction::kErase, 0, 0x1000, 0},
    {3, 0x40000, 0x1000, 0},  // does nothing, but is a step
    {PlanAction::kWrite, 0, 0x1000, kBootImageId},
}};

TEST(UpdateRun, BootCheckSkipsTheBootRowsOnlyWhenTheStampIsCurrent) {
    for (const char* stamp : {"1.00", "0.90"}) {
        SCOPED_TRACE(stamp);
        const bool current = std::string(stamp) == "1.00";
        Rig rig(testing::ModelWithStamps(stamp, "1.10", "1.10"));
        rig.plan = kBootPlan;
        rig.Run(UpdateThreadProc);

        // Right after the EnterUpdateRequest (identification may have needed a second try).
        const std::vector<LoggedRequest> sent = rig.Requests();
        const auto enter = std::find_if(sent.begin(), sent.end(),
                                        [](auto& r) { return r.kind == Kind::EnterUpdate; });
        ASSERT_LT(enter + 1, sent.end());
        EXPECT_EQ(enter[1].kind, Kind::Read);
        EXPECT_EQ(enter[1].address, 0x3FFE0u);
        EXPECT_EQ(enter[1].length, 4u);
        // The BOOT check reads once; the verify pass reads back only what was written.
        EXPECT_EQ(rig.Count(Kind::Read) == 1, current);
        EXPECT_EQ(rig.Count(Kind::Erase), current ? 0 : 2);
        EXPECT_EQ(rig.Count(Kind::Write), current ? 0 : 16);
        EXPECT_TRUE(Completed(rig));
        std::vector<std::string> steps;
        for (const std::string& c : rig.display.calls())
            if (c.rfind("step:", 0) == 0) steps.push_back(c);
        EXPECT_EQ(steps,
                  (std::vector<std::string>{"step:0/3", "step:1/3", "step:2/3", "step:3/3"}));
    }
}

// A failed BOOT check tells the user and ends the busy state like every other failure of the
// run, with the texts cleared.
TEST(UpdateRun, FailedBootCheckShowsItsKindAndEndsBusy) {
    struct Case {
        const char* name;
        FaultRule fault;
        int error;
    };
    const Case cases[] = {
        {"no reply", {Action::Drop, Kind::Read}, Text::kTimeOut5},
        {"failure status", {Action::Status, Kind::Read, 0, 1, 1}, Text::kTransferError},
        {"checksum mismatch", {Action::CorruptRead, Kind::Read}, Text::kTransferError},
        // Wakes the worker but carries no data: no answer to the read at all.
        {"not a data reply",
         {.action = Action::CorruptRead, .on = Kind::Read, .corruption = ReadCorruption::NotData},
         Text::kTimeOut5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(testing::ModelWithStamps("1.00", "1.10", "1.10"));
        rig.plan = kBootPlan;
        rig.Faults({c.fault});
        rig.Run(UpdateThreadProc);
        EXPECT_EQ(rig.display.errors(), std::vector<int>{c.error});
        const auto calls = rig.display.calls();
        EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
                  (std::vector<std::string>{"clear", "endbusy"}));
        EXPECT_EQ(rig.session.busy, 0);
        EXPECT_EQ(rig.Count(Kind::Erase) + rig.Count(Kind::Write) + rig.Count(Kind::Finish), 0);
    }
}

// Closing the window (status 255, then the event) during any wait ends the run at once: no
// message, busy left alone, nothing more sent. The device's answer to the request being
// waited on is lost, so that only the close can end the wait.
TEST(UpdateRun, ClosingDuringAnyWaitEndsSilently) {
    struct Case {
        const char* name;
        std::vector<FaultRule> faults;
        std::string closeOn;  // a display call, or "sent:" and the request kind's number
        std::span<const UpdatePlanEntry> plan = kSmallPlan;
    };
    const auto sent = [](Kind k) { return "sent:" + std::to_string(static_cast<int>(k)); };
    const std::vector<Case> cases = {
        // The worker has started; its reset before the first request must not hide the close.
        {"before the first request", {{Action::Drop, Kind::Identity}}, "step:0/2"},
        {"identification", {{Action::Drop, Kind::Identity}}, sent(Kind::Identity)},
        {"update mode", {{Action::Drop, Kind::EnterUpdate}}, sent(Kind::EnterUpdate)},
        {"BOOT check", {{Action::Drop, Kind::Read}}, sent(Kind::Read), kBootPlan},
        {"erase", {{Action::Drop, Kind::Erase}}, sent(Kind::Erase)},
        // The first erase's single error reply is taken; the close comes in the wait after it.
        {"erase, past an error reply",
         {{Action::Status, Kind::Erase, 0, 1, 9}},
         "status:Erasing Flash memory.#3"},
        {"write", {{Action::Drop, Kind::Write, 3}}, "status:Data transmit  768 / 4096 "},
        {"verify", {{Action::Drop, Kind::Read, 3}}, sent(Kind::Read) + "#4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(testing::ModelWithStamps("0.90", "1.10", "1.10"));
        rig.plan = c.plan;
        rig.Faults(c.faults);
        std::map<std::string, int> seen;
        const auto maybeClose = [&](const std::string& event) {
            const int n = ++seen[event];
            if (event == c.closeOn || event + "#" + std::to_string(n) == c.closeOn) rig.Close();
        };
        rig.tap.hook = [&](Kind k) { maybeClose(sent(k)); };
        rig.display.hook = maybeClose;
        const int sentBefore = static_cast<int>(rig.Requests().size());
        rig.Run(UpdateThreadProc);

        EXPECT_TRUE(rig.display.errors().empty());
        EXPECT_EQ(rig.display.Count("endbusy"), 0);
        EXPECT_EQ(rig.display.Count("clear"), 0);
        EXPECT_EQ(rig.session.busy, 1);
        EXPECT_EQ(rig.Count(Kind::Finish), 0);
        EXPECT_EQ(rig.display.outcome(), RunOutcome{RunOutcome::Kind::Closing});
        // Nothing after the request whose wait was closed; closed before the first request,
        // the closed ports let nothing out at all.
        const std::vector<LoggedRequest> all = rig.Requests();
        const bool beforeFirst = c.closeOn == "step:0/2";
        ASSERT_EQ(all.size() > static_cast<size_t>(sentBefore), !beforeFirst);
        if (c.closeOn.rfind("sent:", 0) == 0) {
            EXPECT_EQ(std::to_string(static_cast<int>(all.back().kind)),
                      c.closeOn.substr(5, c.closeOn.find('#') - 5));
        }
        EXPECT_EQ(rig.Count(Kind::Identity), beforeFirst ? 0 : 1);
    }
}

// The MIDI system goes away (its server stopped), or the device does (unplugged), while a
// request waits for its answer, which will never come: the wait ends at once with the text of its
// own, not after its limit as a device time-out. Each wait here is long, so that only the
// notification can end it in time.
TEST(UpdateRun, LosingTheMidiSystemOrTheDeviceEndsAnyWaitAtOnce) {
    struct Case {
        const char* name;
        Kind waitingFor;
        std::function<int(const UpdateContext&)> procedure = UpdateThreadProc;
        bool cleared = true;  // the status texts are cleared after the box
    };
    const auto version = [](const UpdateContext& c) { return VersionCheckThreadProc(c); };
    const std::vector<Case> cases = {
        {"identification", Kind::Identity},
        {"update mode", Kind::EnterUpdate},
        {"erase", Kind::Erase, UpdateThreadProc, false},
        {"write", Kind::Write, UpdateThreadProc, false},
        {"verify", Kind::Read, UpdateThreadProc, false},
        {"version read", Kind::Read, version, false},
    };
    struct Loss {
        const char* name;
        int text;
    };
    for (const Loss loss :
         {Loss{"system", Text::kMidiSystemGone}, Loss{"device", Text::kDeviceGone}}) {
        const bool system = loss.text == Text::kMidiSystemGone;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(loss.name) + " gone during " + c.name);
            Rig rig(testing::ModelWithStamps("1.00", "1.10", "1.10"));
            rig.timing.identityWait = rig.timing.enterUpdateWait = rig.timing.eraseWait =
                rig.timing.readWait = rig.timing.verifyReadWait = 20s;
            rig.timing.writeWait = 20s;
            rig.Faults({{Action::Drop, c.waitingFor, 0, -1}});
            rig.midi.SetGoneHandler([&rig] { rig.link.MidiSystemGone(); });
            rig.midi.SetPeerGoneHandler([&rig] { rig.link.DeviceGone(); });
            rig.tap.hook = [&](Kind k) {
                if (k != c.waitingFor) return;
                if (system)
                    rig.midi.GoAway();
                else
                    rig.midi.Unplug();
            };
            const auto start = std::chrono::steady_clock::now();
            rig.Run(c.procedure);
            EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
            EXPECT_EQ(rig.display.errors(), std::vector<int>{loss.text});
            EXPECT_EQ(rig.display.Count("clear"), c.cleared ? 1 : 0);
            EXPECT_EQ(rig.display.calls().back(), "endbusy");
            EXPECT_EQ(rig.session.busy, 0);
            rig.midi.SetGoneHandler(nullptr);
            rig.midi.SetPeerGoneHandler(nullptr);
        }
    }
    // Gone before the run: nothing can be sent, and that is said the same way.
    Rig rig;
    rig.midi.SetGoneHandler([&rig] { rig.link.MidiSystemGone(); });
    rig.midi.GoAway();
    rig.Run(UpdateThreadProc);
    EXPECT_EQ(rig.display.errors(), std::vector<int>{Text::kMidiSystemGone});
    rig.midi.SetGoneHandler(nullptr);
}

// A device unplugged stays gone for every request until the ports are opened again; plugged in
// again, the next run on newly opened ports goes through.
TEST(UpdateRun, ADeviceGoneEndsEveryRunUntilThePortsAreOpenedAgain) {
    Rig rig(testing::ModelWithStamps("1.00", "1.10", "1.10"));
    rig.midi.SetPeerGoneHandler([&rig] { rig.link.DeviceGone(); });
    rig.midi.Unplug();
    rig.Run(VersionCheckThreadProc);
    EXPECT_EQ(rig.display.errors(), std::vector<int>{Text::kDeviceGone});

    rig.midi.PlugIn();
    rig.Run(VersionCheckThreadProc);  // the ports it had are still the ones that went
    EXPECT_EQ(rig.display.errors(), (std::vector<int>{Text::kDeviceGone, Text::kDeviceGone}));
    ASSERT_EQ(rig.link.OpenPortsToDevice(rig.portName, rig.portName), 0);
    rig.Run(UpdateThreadProc);
    EXPECT_EQ(rig.display.errors().size(), 2u);
    EXPECT_EQ(rig.display.Count("endbusy"), 3);
    rig.midi.SetPeerGoneHandler(nullptr);
}

// A ReadDataReply that is not read data wakes the worker and leaves the previous status 0; it
// must never pass for the answer to a write or an erase. Here it is all that arrives: the
// request itself is refused and its answer lost. Without the read-back, so that only the write
// itself can notice.
TEST(UpdateRun, AWakeUpWithoutAStatusIsNoAcknowledgement) {
    const std::vector<uint8_t> wake{0xF0, 0x52, 0x00, 0x00, 0x60, 0x05, 0xF7};
    const auto answeredByWakeUpOnly = [&](Kind kind, int skip) {
        return std::vector<FaultRule>{
            {.action = Action::MessageFirst, .on = kind, .skip = skip, .message = wake},
            {.action = Action::Status, .on = kind, .skip = skip, .status = 3},
            {.action = Action::Drop, .on = kind, .skip = skip}};
    };
    const auto runWithoutVerify = [](Rig& rig) {
        const UpdateContext base = rig.context();
        rig.Run([&](const UpdateContext&) {
            UpdateContext c = base;
            c.verify = false;
            return UpdateThreadProc(c);
        });
    };
    {
        SCOPED_TRACE("write");
        Rig rig;
        rig.Faults(answeredByWakeUpOnly(Kind::Write, 5));
        runWithoutVerify(rig);
        EXPECT_TRUE(Completed(rig));
        EXPECT_EQ(rig.Count(Kind::Write), 17);  // block 5 sent again after its time-out
        EXPECT_EQ(rig.Flash(kMainRegion, 4096), ImageBytes(kMainImageId, 4096));
    }
    {
        SCOPED_TRACE("erase");
        Rig rig;
        rig.Faults(answeredByWakeUpOnly(Kind::Erase, 1));
        runWithoutVerify(rig);
        EXPECT_EQ(rig.display.errors(), std::vector<int>{Text::kTimeOut3});
        EXPECT_EQ(rig.Count(Kind::Write), 0);
    }
}

// A write acknowledgement that arrives after its wait, during the pause before the resend,
// must not be taken for the resend's answer: the host would run one reply behind, take a
// later block's error reply for the next block, and never send the failed block again.
TEST(UpdateRun, LateAcknowledgementIsNotTakenForALaterBlock) {
    VirtualMidiSystem::Options options;
    options.lateDelay = 150ms;  // after the 100 ms wait, well before the 300 ms pause has passed
    // Each reply a little after its request, so that a worker woken by a stale signal reads
    // the status before the real answer lands.
    options.replyLatency = 10ms;
    Rig rig(DeviceModel{}, options);
    rig.timing.writePause = 300ms;
    rig.Faults({{Action::Late, Kind::Write, 2, 1}, {Action::Status, Kind::Write, 5, 1, 3}});
    rig.Run(UpdateThreadProc);
    const bool flashMatches = rig.Flash(kMainRegion, 4096) == ImageBytes(kMainImageId, 4096);
    EXPECT_FALSE(Completed(rig) && !flashMatches) << "success reported over a damaged flash";
    EXPECT_TRUE(Completed(rig));
    EXPECT_TRUE(flashMatches);
    // Blocks 2 and 4 each sent twice.
    EXPECT_EQ(rig.Count(Kind::Write), 18);
}

// A reply the input reports lost (its queue or the sequencer's overflowed) is asked for again at
// once: the erase whose answer was lost is sent again, without its 30 s wait run out.
TEST(UpdateRun, AReplyKnownLostIsAskedForAgainAtOnce) {
    Rig rig;
    rig.timing.eraseWait = std::chrono::seconds(30);
    FaultRule lost;
    lost.action = Action::Drop;
    lost.on = Kind::Erase;
    rig.Faults({lost});
    bool told = false;  // the loss of the first erase's reply only
    rig.tap.hook = [&](Kind k) {
        if (k == Kind::Erase && !told) {
            told = true;
            RecordInputLoss(rig.session);
        }
    };
    const auto start = std::chrono::steady_clock::now();
    rig.Run(UpdateThreadProc);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(Completed(rig));
    EXPECT_EQ(rig.Count(Kind::Erase), 3);  // the first asked again
    EXPECT_EQ(rig.Flash(kMainRegion, 4096), ImageBytes(kMainImageId, 4096));
}

}  // namespace
}  // namespace rqt60
