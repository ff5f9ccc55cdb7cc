// Reading back what the update wrote: lost, late and phantom acknowledgements, devices that
// answer only some reads, and damaged read replies. Whatever the device does, a run never ends
// "completed" without a warning while the flash differs from the image.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>

#include "procedure_rig.h"
#include "update/update_run.h"
#include "update/verify_flash.h"

namespace rqt60 {
namespace {

using namespace std::chrono_literals;
using testing::Rig;
using Action = FaultRule::Action;
using Kind = RequestKind;

std::vector<uint8_t> ImageBytes(size_t length) {
    const auto image = LoadFirmwareImage(kMainImageId);
    return std::vector<uint8_t>(image->bytes.begin(), image->bytes.begin() + length);
}

FaultRule Rule(Action action, Kind on, int skip = 0, int count = 1, uint8_t status = 1) {
    FaultRule r;
    r.action = action;
    r.on = on;
    r.skip = skip;
    r.count = count;
    r.status = status;
    return r;
}

struct VerifyCase {
    std::string name;
    std::vector<FaultRule> faults;
    int error = 0;    // 0: the run completes
    int warning = 0;  // completes with this "not verified" text beside it
    // How the device answers: empty runs the case against every class of device.
    std::vector<const testing::DeviceClass*> classes = {};
    std::function<void(Rig&)> check = nullptr;
    VirtualMidiSystem::Options options = {};
    // Which of the two endings comes depends on the machine's timing: only the rule holds.
    bool eitherEnding = false;
    std::function<void(DeviceModel&)> setUp = nullptr;  // the flash, before the run
};

// A message another sender (or a confused device) might put before an answer.
FaultRule StrayFirst(Kind on, int skip, std::vector<uint8_t> message) {
    FaultRule r = Rule(Action::MessageFirst, on, skip);
    r.message = std::move(message);
    return r;
}
std::vector<uint8_t> ErasedReadData() {
    const uint8_t erased[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    std::vector<uint8_t> m(ReadDataReplySize(4));
    BuildReadDataReply(m.data(), erased, 4);
    return m;
}

TEST(VerifyRun, FaultsEndInTheImageOrAFailureNeverInAFalseSuccess) {
    using testing::kOnly4;
    using testing::kUpToKiB;
    const auto writes = [](int n) { return [n](Rig& r) { EXPECT_EQ(r.Count(Kind::Write), n); }; };
    VirtualMidiSystem::Options lateReplies;
    lateReplies.replyLatency = 60ms;  // every reply late, yet within the 100 ms wait
    lateReplies.lateDelay = 150ms;    // past the wait and the pause: after the resend
    // Each reply, and each copy of one, on its own after the one before: a copy always comes
    // after the next request went out and before its answer.
    VirtualMidiSystem::Options slowReplies;
    slowReplies.replyLatency = 1ms;
    VirtualMidiSystem::Options lateAfterResend;
    lateAfterResend.lateDelay = 150ms;  // only the replies a fault holds back
    // Replies this late cost a second per 16 reads: only for devices that answer long ones.
    const std::vector<const testing::DeviceClass*> longReads{&testing::kAnyLength, &kUpToKiB};
    const std::vector<VerifyCase> cases = {
        // A lost request answered by a repeated acknowledgement: found erased, written again.
        {.name = "phantom acknowledgement, first block",
         .faults = {Rule(Action::AckWithoutDoing, Kind::Write, 0)},
         .check = writes(17)},
        {.name = "phantom acknowledgement, middle block",
         .faults = {Rule(Action::AckWithoutDoing, Kind::Write, 7)},
         .check = writes(17)},
        {.name = "phantom acknowledgement, last block",
         .faults = {Rule(Action::AckWithoutDoing, Kind::Write, 15)},
         .check = writes(17)},
        {.name = "phantom acknowledgements, a repair among them",
         .faults = {Rule(Action::AckWithoutDoing, Kind::Write, 3, 2),
                    Rule(Action::AckWithoutDoing, Kind::Write, 16)},
         .check = writes(16 + 2 + 1)},
        // The late acknowledgement answers the resend of its own block; the device is asked for
        // its identity before the next block, so no reply ever passes for another block's.
        {.name = "late acknowledgement past the resend, then an error reply",
         .faults = {Rule(Action::Late, Kind::Write, 2), Rule(Action::Status, Kind::Write, 4, 1, 3)},
         .classes = longReads,
         .options = lateReplies,
         .eitherEnding = true},
        // Asked at the start, the middle and the end, each with its resends.
        {.name = "device answers no reads",
         .faults = {},
         .warning = Text::kNotVerified,
         .classes = {&testing::kAnyLength},
         .check =
             [](Rig& r) {
                 std::set<uint32_t> addresses;
                 for (const LoggedRequest& q : r.Requests())
                     if (q.kind == Kind::Read) addresses.insert(q.address);
                 EXPECT_EQ(addresses.size(), 3u);
             },
         .setUp = [](DeviceModel& m) { m.config().maxReadLength = 0; }},
        // From the first write on, every answer is a stray acknowledgement (the identity the
        // read-back fences with included): nothing is read, and the run says so.
        {.name = "every reply a stray acknowledgement from the first write on",
         .faults = {{.action = Action::AckWithoutDoing, .on = Kind::Any, .skip = 4, .count = -1}},
         .warning = Text::kNotVerified,
         .check =
             [](Rig& r) {
                 std::set<uint32_t> addresses;
                 for (const LoggedRequest& q : r.Requests())
                     if (q.kind == Kind::Read) addresses.insert(q.address);
                 EXPECT_EQ(addresses.size(), 3u);
             }},
        {.name = "every read reply arrives damaged",
         .faults = {{.action = Action::CorruptRead, .on = Kind::Read, .count = -1}},
         .warning = Text::kNotVerifiedDamaged},
        // Lost read replies at the start no longer stop the read-back from looking: the block
        // acknowledged without being written is still found.
        {.name = "first two read replies lost, a phantom acknowledgement",
         .faults = {Rule(Action::Drop, Kind::Read, 0, 2),
                    Rule(Action::AckWithoutDoing, Kind::Write, 10)},
         .check = writes(17)},
        {.name = "first read reply damaged: sent again",
         .faults = {{.action = Action::CorruptRead, .on = Kind::Read},
                    Rule(Action::AckWithoutDoing, Kind::Write, 12)},
         .check = writes(17)},
        {.name = "a damaged read reply later in the pass is read again",
         .faults = {{.action = Action::CorruptRead, .on = Kind::Read, .skip = 6}}},
        // The copy comes after the next read went out, and is taken for it: that read is asked
        // again after the device's identity, and its own reply, in between, answers nothing.
        {.name = "a read reply delivered twice",
         .faults = {{.action = Action::Duplicate, .on = Kind::Read, .skip = 6},
                    Rule(Action::AckWithoutDoing, Kind::Write, 6)},
         .check = writes(17),
         .options = slowReplies},
        {.name = "every read reply delivered twice",
         .faults = {{.action = Action::Duplicate, .on = Kind::Read, .count = -1},
                    Rule(Action::AckWithoutDoing, Kind::Write, 6)},
         .check = writes(17),
         .options = slowReplies},
        // Read data nobody asked for before a read's answer: taken for it, it shows as surplus
        // once the answer comes, and the blocks around it are read again.
        {.name = "stray 4-byte read data before answers",
         .faults = {StrayFirst(Kind::Read, 7, ErasedReadData()),
                    StrayFirst(Kind::Read, 30, ErasedReadData()),
                    Rule(Action::AckWithoutDoing, Kind::Write, 9)},
         .check = writes(17)},
        {.name = "a lost read reply later in the pass is read again",
         .faults = {Rule(Action::Drop, Kind::Read, 6)}},
        {.name = "a read answered late, after its resend",
         .faults = {Rule(Action::Late, Kind::Read, 6),
                    Rule(Action::AckWithoutDoing, Kind::Write, 3)},
         .check = writes(17),
         .options = lateAfterResend},
        // The erase was acknowledged but never done: the writes cannot set the old bits again.
        {.name = "a block that reads back as neither the image nor erased",
         .faults = {Rule(Action::AckWithoutDoing, Kind::Erase, 0, 2)},
         .error = Text::kVerifyError,
         .setUp = [](DeviceModel& m) { m.Fill(kMainRegion, std::vector<uint8_t>(4096, 0x00)); }},
        // Every byte is read, not a sample, so old bytes where the image holds erased ones show.
        {.name = "an erase that did not happen, old bytes where the image is erased",
         .faults = {Rule(Action::AckWithoutDoing, Kind::Erase, 0, 2)},
         .error = Text::kVerifyError,
         .setUp =
             [](DeviceModel& m) {
                 const auto image = ImageBytes(4096);
                 m.Fill(kMainRegion, image);
                 for (size_t i = 0; i < image.size(); ++i) {
                     if (image[i] == 0xFF) m.Fill(kMainRegion + i, std::vector<uint8_t>{0x12});
                 }
             }},
        {.name = "a block still erased after every repair round",
         .faults = {Rule(Action::AckWithoutDoing, Kind::Write, 4, -1)},
         .error = Text::kVerifyError,
         .check = writes(16 + 3 * 12)},  // blocks 4 to 15, three rounds each
        // Not "the flash differs": the failure says the device stopped answering.
        {.name = "reads stop being answered partway",
         .faults = {Rule(Action::Drop, Kind::Read, 5, -1)},
         .error = Text::kReadsUnanswered,
         .classes = {&kUpToKiB}},
        {.name = "4-byte reads stop being answered partway",
         .faults = {Rule(Action::Drop, Kind::Read, 40, -1)},
         .error = Text::kReadsUnanswered,
         .classes = {&kOnly4}},
    };
    for (const VerifyCase& c : cases) {
        for (const testing::DeviceClass& kind : testing::kDeviceClasses) {
            if (!c.classes.empty() &&
                std::find(c.classes.begin(), c.classes.end(), &kind) == c.classes.end())
                continue;
            SCOPED_TRACE(c.name + ", " + kind.name);
            DeviceModel model;
            kind.set(model.config());
            if (c.setUp) c.setUp(model);
            Rig rig(std::move(model), c.options);
            rig.Faults(c.faults);
            rig.Run(UpdateThreadProc);

            const bool completed =
                rig.display.shown().status.starts_with("Version update completed.");
            const bool equal = rig.Flash(kMainRegion, 4096) == ImageBytes(4096);
            int warning = 0;
            for (const int text :
                 {Text::kNotVerified, Text::kNotVerifiedDamaged, Text::kNotVerifiedUnsettled})
                if (rig.display.Count("warning:" + std::to_string(text)) == 1) warning = text;
            EXPECT_FALSE(completed && warning == 0 && !equal)
                << "completed over a flash that differs";
            if (c.eitherEnding) {
                EXPECT_TRUE((completed && equal) || rig.display.errors().size() == 1);
            } else if (c.error == 0) {
                EXPECT_TRUE(completed);
                if (c.warning == 0) {
                    EXPECT_TRUE(equal);
                }
                EXPECT_EQ(warning, c.warning);
                EXPECT_EQ(rig.display.outcome(),
                          (RunOutcome{RunOutcome::Kind::Succeeded, 0, c.warning == 0}));
                EXPECT_TRUE(rig.display.errors().empty());
                EXPECT_EQ(rig.Count(Kind::Finish), 1);
            } else {
                EXPECT_EQ(rig.display.errors(), std::vector<int>{c.error});
                EXPECT_EQ(rig.display.outcome(), (RunOutcome{RunOutcome::Kind::Failed, c.error}));
                // Where it stopped stays on screen; the device is never told it is finished.
                EXPECT_EQ(rig.display.shown().step, "2/2");
                EXPECT_TRUE(rig.display.shown().status.starts_with("Verifying"))
                    << rig.display.shown().status;
                EXPECT_EQ(rig.display.Count("clear"), 0);
                EXPECT_EQ(rig.Count(Kind::Finish), 0);
            }
            EXPECT_EQ(rig.display.Count("endbusy"), 1);
            EXPECT_EQ(rig.session.busy, 0);
            if (c.check) c.check(rig);
        }
    }
}

// Every byte written is read, whatever reads the device answers: in its longest, after a probe
// that costs a device of 4-byte reads one unanswered read; and no read asks for the bytes the
// answer before it showed without the device's identity asked for in between.
TEST(VerifyRun, ReadsCoverEveryByteInTheLongestReadTheDeviceAnswers) {
    struct Case {
        uint32_t minRead, maxRead;
        bool refuse;
        uint32_t passLength;  // of every read after the probe
    };
    for (const Case& c : {Case{1, 16383, false, 3456}, Case{1, 1024, false, 512},
                          Case{1, 100, false, 64}, Case{4, 4, false, 4}, Case{4, 4, true, 4}}) {
        SCOPED_TRACE(std::to_string(c.minRead) + ".." + std::to_string(c.maxRead));
        Rig rig;
        rig.midi.WithModel([&](DeviceModel& m) {
            m.config().minReadLength = c.minRead;
            m.config().maxReadLength = c.maxRead;
            m.config().refuseOtherReads = c.refuse;
        });
        rig.Run(UpdateThreadProc);
        ASSERT_EQ(rig.display.outcome(), (RunOutcome{RunOutcome::Kind::Succeeded, 0, true}));
        std::vector<bool> covered(4096);
        std::vector<LoggedRequest> reads;
        for (const LoggedRequest& q : rig.Requests()) {
            if (q.kind != Kind::Read) continue;
            reads.push_back(q);
            if (q.length > c.maxRead) continue;  // a longer size tried, unanswered
            for (uint32_t a = q.address; a < q.address + q.length; ++a) {
                if (a >= kMainRegion && a < kMainRegion + 4096) covered[a - kMainRegion] = true;
            }
        }
        EXPECT_EQ(std::count(covered.begin(), covered.end(), false), 0);
        // The probe: one 4-byte read, then each longer size once until one goes unanswered
        // (just one for a device of 4-byte reads); then the pass, every read in one size.
        const size_t pass = (4096 + c.passLength - 1) / c.passLength;
        ASSERT_GE(reads.size(), pass + 2);
        EXPECT_EQ(reads[0].length, 4u);
        const size_t probe = reads.size() - pass;
        EXPECT_LE(probe, 4u);
        if (c.passLength == 4) {
            EXPECT_EQ(probe, 2u);
        }
        for (size_t i = probe; i < reads.size(); ++i) EXPECT_EQ(reads[i].length, c.passLength);
    }
}

// A device whose read replies keep differing from what was asked: another program reading the
// device at the same time answers every read of ours with its data first. The run never says
// verified; it says the replies kept coming.
TEST(VerifyRun, ReadDataNobodyAskedForKeptComingIsNotVerified) {
    Rig rig;
    rig.midi.WithModel(
        [](DeviceModel& m) { m.config().minReadLength = m.config().maxReadLength = 4; });
    rig.Faults({StrayFirst(Kind::Read, 0, ErasedReadData())});
    rig.midi.WithModel([](DeviceModel& m) {
        FaultRule always = StrayFirst(Kind::Read, 0, ErasedReadData());
        always.count = -1;
        m.SetFaultPlan({{always}});
    });
    rig.Run(UpdateThreadProc);
    EXPECT_EQ(rig.display.outcome(), (RunOutcome{RunOutcome::Kind::Succeeded, 0, false}));
    EXPECT_EQ(rig.display.Count("warning:" + std::to_string(Text::kNotVerifiedUnsettled)), 1);
}

TEST(VerifyRun, NoVerifyLeavesAPhantomAcknowledgementUnseen) {
    Rig rig;
    rig.Faults({Rule(Action::AckWithoutDoing, Kind::Write, 7)});
    const UpdateContext base = rig.context();
    rig.Run([&](const UpdateContext&) {
        UpdateContext c = base;
        c.verify = false;
        return UpdateThreadProc(c);
    });
    EXPECT_EQ(rig.Count(Kind::Read), 0);
    EXPECT_NE(rig.Flash(kMainRegion, 4096), ImageBytes(4096));  // what verifying is for
}

// Messages lost or repeated on the way (an xrun) make an acknowledgement worthless: the run then
// reads back what it wrote although verify is off, and says so beside the completion.
TEST(VerifyRun, TroubleOnTheWayReadsBackEvenWithoutVerify) {
    for (const bool trouble : {false, true}) {
        SCOPED_TRACE(trouble ? "trouble during the run" : "no trouble");
        Rig rig;
        rig.Faults({Rule(Action::AckWithoutDoing, Kind::Write, 7)});
        std::atomic<uint64_t> count{5};  // some from before the run: only growth counts
        rig.tap.hook = [&](Kind k) {
            if (trouble && k == Kind::Write) ++count;
        };
        const UpdateContext base = rig.context();
        rig.Run([&](const UpdateContext&) {
            UpdateContext c = base;
            c.verify = false;
            c.transportTrouble = [&count] { return count.load(); };
            return UpdateThreadProc(c);
        });
        EXPECT_EQ(rig.Count(Kind::Read) > 0, trouble);
        EXPECT_EQ(rig.Flash(kMainRegion, 4096) == ImageBytes(4096), trouble);
        EXPECT_EQ(rig.display.Count("warning:" + std::to_string(Text::kVerifiedAfterTrouble)),
                  trouble ? 1 : 0);
        EXPECT_TRUE(rig.display.shown().status.starts_with("Version update completed."));
    }
}

// Replies nobody asked for (the device answering another program's update-mode requests, sent to
// its port beside ours) can pass for acknowledgements: seen as surplus, they make a run read back
// although verify is off, and say so; the phantom acknowledgement among them is found. Before the
// last write, the acknowledgement it shifts arrives only after that write was answered.
TEST(VerifyRun, RepliesNobodyAskedForReadBackEvenWithoutVerify) {
    for (const auto& [firstStray, strays] : {std::pair{3, 3}, std::pair{15, 1}}) {
        SCOPED_TRACE("strays before write " + std::to_string(firstStray));
        Rig rig;
        FaultRule stranger =
            StrayFirst(Kind::Write, firstStray, {0xF0, 0x52, 0x00, 0x00, 0x00, 0x00, 0xF7});
        stranger.count = strays;
        rig.Faults({stranger, Rule(Action::AckWithoutDoing, Kind::Write, 9)});
        const UpdateContext base = rig.context();
        rig.Run([&](const UpdateContext&) {
            UpdateContext c = base;
            c.verify = false;
            return UpdateThreadProc(c);
        });
        EXPECT_GT(rig.session.exchange.surplus(), 0u);
        EXPECT_GT(rig.Count(Kind::Read), 0);
        EXPECT_EQ(rig.Flash(kMainRegion, 4096), ImageBytes(4096));
        EXPECT_EQ(rig.display.Count("warning:" + std::to_string(Text::kVerifiedAfterSurplus)), 1);
        EXPECT_EQ(rig.display.outcome(), (RunOutcome{RunOutcome::Kind::Succeeded, 0, true}));
    }
}

// The verify command: compares without entering update mode or writing.
TEST(VerifyRun, CompareOnlyCountsTheDifferingBlocksAndNamesTheFirst) {
    struct Case {
        std::string name;
        std::function<void(DeviceModel&)> flash;
        int result, differing, erased;
        int64_t first;
    };
    const auto image = ImageBytes(4096);
    const std::vector<Case> cases = {
        {"equal", [&](DeviceModel& m) { m.Fill(kMainRegion, image); }, 0, 0, 0, -1},
        {"erased", [](DeviceModel&) {}, -1, 16, 16, kMainRegion},
        {"two blocks differ",
         [&](DeviceModel& m) {
             m.Fill(kMainRegion, image);
             m.EraseRange(kMainRegion + 0x300, 256);
             m.Fill(kMainRegion + 0x900, std::vector<uint8_t>{uint8_t(image[0x900] ^ 0x01)});
         },
         -1, 2, 1, kMainRegion + 0x300},
        // Every byte is read, also in 4-byte reads: a single changed byte shows.
        {"two blocks differ, in 4-byte reads",
         [&](DeviceModel& m) {
             m.config().maxReadLength = 4;
             m.Fill(kMainRegion, image);
             m.EraseRange(kMainRegion + 0x300, 256);
             m.Fill(kMainRegion + 0x901, std::vector<uint8_t>{uint8_t(image[0x901] ^ 0x80)});
         },
         -1, 2, 1, kMainRegion + 0x300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.midi.WithModel(c.flash);
        VerifyFindings findings;
        EXPECT_EQ(
            rig.Run([&](const UpdateContext& ctx) { return VerifyThreadProc(ctx, &findings); }),
            c.result);
        EXPECT_EQ(findings.blocks, 16);
        EXPECT_EQ(findings.differing, c.differing);
        EXPECT_EQ(findings.erased, c.erased);
        EXPECT_EQ(findings.firstDiffering, c.first);
        EXPECT_EQ(rig.display.errors(),
                  c.result == 0 ? std::vector<int>{} : std::vector<int>{Text::kVerifyError});
        EXPECT_EQ(rig.Count(Kind::EnterUpdate) + rig.Count(Kind::Write) + rig.Count(Kind::Erase),
                  0);
        EXPECT_EQ(rig.display.Count("endbusy"), 1);
    }
}

}  // namespace
}  // namespace rqt60
