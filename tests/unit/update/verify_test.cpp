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
    int error = 0;         // 0: the run completes
    bool warning = false;  // completes with "not verified" beside it
    std::function<void(Rig&)> setUp = nullptr;
    std::function<void(Rig&)> check = nullptr;
    VirtualMidiSystem::Options options = {};
    // Which of the two endings comes depends on the machine's timing: only the rule holds.
    bool eitherEnding = false;
};

const auto kOnlyStampReads = [](Rig& r) {
    r.midi.WithModel([](DeviceModel& m) { m.config().maxReadLength = 4; });
};
// Reads of up to 1 KiB: several reads over the 4 KiB written, so that faults on later reads
// land inside the pass.
const auto kKiBReads = [](Rig& r) {
    r.midi.WithModel([](DeviceModel& m) { m.config().maxReadLength = 1024; });
};

TEST(VerifyRun, FaultsEndInTheImageOrAFailureNeverInAFalseSuccess) {
    const auto writes = [](int n) { return [n](Rig& r) { EXPECT_EQ(r.Count(Kind::Write), n); }; };
    VirtualMidiSystem::Options lateReplies;
    lateReplies.replyLatency = 60ms;  // every reply late, yet within the 100 ms wait
    lateReplies.lateDelay = 150ms;    // past the wait and the pause: after the resend
    VirtualMidiSystem::Options slowReplies;
    slowReplies.replyLatency = 20ms;  // each copy of a reply well after the request
    const std::vector<VerifyCase> cases = {
        // A lost request answered by a repeated acknowledgement: found erased, written again.
        {"phantom acknowledgement, first block",
         {Rule(Action::AckWithoutDoing, Kind::Write, 0)},
         0,
         false,
         nullptr,
         writes(17)},
        {"phantom acknowledgement, middle block",
         {Rule(Action::AckWithoutDoing, Kind::Write, 7)},
         0,
         false,
         nullptr,
         writes(17)},
        {"phantom acknowledgement, last block",
         {Rule(Action::AckWithoutDoing, Kind::Write, 15)},
         0,
         false,
         nullptr,
         writes(17)},
        {"phantom acknowledgements, a repair among them",
         {Rule(Action::AckWithoutDoing, Kind::Write, 3, 2),
          Rule(Action::AckWithoutDoing, Kind::Write, 16)},
         0,
         false,
         nullptr,
         writes(16 + 2 + 1)},
        // Replies shift by one after the late acknowledgement; the error reply of one block is
        // then taken for another's.
        {"late acknowledgement past the resend, then an error reply",
         {Rule(Action::Late, Kind::Write, 2), Rule(Action::Status, Kind::Write, 4, 1, 3)},
         0,
         false,
         nullptr,
         nullptr,
         lateReplies,
         true},
        // Reads that ask for 4 bytes and 3 in turn cover every byte.
        {"device answers only 4-byte reads",
         {Rule(Action::AckWithoutDoing, Kind::Write, 5)},
         0,
         false,
         kOnlyStampReads,
         writes(17)},
        {"device refuses reads longer than 4 bytes",
         {Rule(Action::AckWithoutDoing, Kind::Write, 9)},
         0,
         false,
         [](Rig& r) {
             r.midi.WithModel([](DeviceModel& m) {
                 m.config().maxReadLength = 4;
                 m.config().refuseLongReads = true;
             });
         },
         writes(17)},
        // Asked at the start, the middle and the end, each size with its resends.
        {"device answers no reads",
         {},
         0,
         true,
         [](Rig& r) { r.midi.WithModel([](DeviceModel& m) { m.config().maxReadLength = 0; }); },
         [](Rig& r) {
             std::set<uint32_t> addresses;
             for (const LoggedRequest& q : r.Requests())
                 if (q.kind == Kind::Read) addresses.insert(q.address);
             EXPECT_GE(addresses.size(), 3u);
         }},
        // Lost read replies at the start no longer stop the read-back from looking: the block
        // acknowledged without being written is still found.
        {"first two read replies lost, a phantom acknowledgement",
         {Rule(Action::Drop, Kind::Read, 0, 2), Rule(Action::AckWithoutDoing, Kind::Write, 10)},
         0,
         false,
         nullptr,
         writes(17)},
        {"first read reply damaged: sent again",
         {{.action = Action::CorruptRead, .on = Kind::Read},
          Rule(Action::AckWithoutDoing, Kind::Write, 12)},
         0,
         false,
         nullptr,
         writes(17)},
        {"a damaged read reply later in the pass is read again",
         {{.action = Action::CorruptRead, .on = Kind::Read, .skip = 4}},
         0,
         false,
         kKiBReads},
        // The second copy comes after the next read went out; its length is the previous read's,
        // so it is never taken for the next read's data, and nothing is read twice.
        {"a read reply delivered twice",
         {{.action = Action::Duplicate, .on = Kind::Read, .skip = 2},
          Rule(Action::AckWithoutDoing, Kind::Write, 6)},
         0,
         false,
         nullptr,
         [](Rig& r) {
             EXPECT_EQ(r.Count(Kind::Write), 17);
             std::set<std::pair<uint32_t, uint32_t>> seen;
             for (const LoggedRequest& q : r.Requests()) {
                 if (q.kind == Kind::Read) {
                     EXPECT_TRUE(seen.insert({q.address, q.length}).second);
                 }
             }
         },
         slowReplies},
        {"a lost read reply later in the pass is read again",
         {Rule(Action::Drop, Kind::Read, 6)},
         0,
         false,
         kKiBReads},
        // The erase was acknowledged but never done: the writes cannot set the old bits again.
        {"a block that reads back as neither the image nor erased",
         {Rule(Action::AckWithoutDoing, Kind::Erase, 0, 2)},
         Text::kVerifyError,
         false,
         [](Rig& r) {
             r.midi.WithModel(
                 [](DeviceModel& m) { m.Fill(kMainRegion, std::vector<uint8_t>(4096, 0x00)); });
         }},
        // The same through 4-byte reads: every byte is read, not a sample, so old bytes where
        // the image holds erased ones show too.
        {"an erase that did not happen, read in 4-byte reads",
         {Rule(Action::AckWithoutDoing, Kind::Erase, 0, 2)},
         Text::kVerifyError,
         false,
         [](Rig& r) {
             const auto image = ImageBytes(4096);
             r.midi.WithModel([&](DeviceModel& m) {
                 m.config().maxReadLength = 4;
                 m.Fill(kMainRegion, image);
                 // Old bytes where the image is erased: a write never touches them.
                 for (size_t i = 0; i < image.size(); ++i) {
                     if (image[i] == 0xFF) m.Fill(kMainRegion + i, std::vector<uint8_t>{0x12});
                 }
             });
         }},
        {"a block still erased after every repair round",
         {Rule(Action::AckWithoutDoing, Kind::Write, 4, -1)},
         Text::kVerifyError,
         false,
         nullptr,
         writes(16 + 3 * 12)},  // blocks 4 to 15, three rounds each
        // Not "the flash differs": the failure says the device stopped answering.
        {"reads stop being answered partway",
         {Rule(Action::Drop, Kind::Read, 5, -1)},
         Text::kReadsUnanswered,
         false,
         kKiBReads},
    };
    for (const VerifyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(DeviceModel{}, c.options);
        if (c.setUp) c.setUp(rig);
        rig.Faults(c.faults);
        rig.Run(UpdateThreadProc);

        const bool completed = rig.display.shown().status.starts_with("Version update completed.");
        const bool equal = rig.Flash(kMainRegion, 4096) == ImageBytes(4096);
        const bool warned = rig.display.Count("warning:" + std::to_string(Text::kNotVerified)) == 1;
        EXPECT_FALSE(completed && !warned && !equal) << "completed over a flash that differs";
        if (c.eitherEnding) {
            EXPECT_TRUE((completed && equal) || rig.display.errors().size() == 1);
        } else if (c.error == 0) {
            EXPECT_TRUE(completed);
            EXPECT_TRUE(equal);
            EXPECT_EQ(warned, c.warning);
            EXPECT_EQ(rig.display.outcome(),
                      (RunOutcome{RunOutcome::Kind::Succeeded, 0, !c.warning}));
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

// Every byte written is read, and in reads whose lengths tell their answers apart: no read asks
// for the length of the one before it (a resend of the same read excepted), and together they
// cover the whole image.
TEST(VerifyRun, ReadsCoverEveryByteInLengthsThatDifferFromTheReadBefore) {
    for (const uint32_t maxRead : {16383u, 1024u, 100u, 4u}) {
        SCOPED_TRACE(maxRead);
        Rig rig;
        rig.midi.WithModel([maxRead](DeviceModel& m) { m.config().maxReadLength = maxRead; });
        rig.Run(UpdateThreadProc);
        ASSERT_EQ(rig.display.outcome(), (RunOutcome{RunOutcome::Kind::Succeeded, 0, true}));
        std::vector<bool> covered(4096);
        LoggedRequest previous{Kind::Read};
        for (const LoggedRequest& q : rig.Requests()) {
            if (q.kind != Kind::Read) continue;
            if (q.address != previous.address) {
                EXPECT_NE(q.length, previous.length);
            }
            previous = q;
            if (q.length > maxRead) continue;  // a larger size tried first, unanswered
            for (uint32_t a = q.address; a < q.address + q.length; ++a) {
                if (a >= kMainRegion && a < kMainRegion + 4096) covered[a - kMainRegion] = true;
            }
        }
        EXPECT_EQ(std::count(covered.begin(), covered.end(), false), 0);
    }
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
