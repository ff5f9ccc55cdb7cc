/*
 * Exercises DeviceModel by handing it raw SysEx requests and comparing the replies, the flash
 * contents, the request log and the counters with what is expected. The small builders wrap the
 * protocol functions, so the model parses messages made by the same code that BuildWriteRequest
 * and its siblings provide elsewhere. Update mode is the main shared state: tests that erase or
 * write enter it first, and flash must be erased before written bytes read back unchanged. The
 * fault tests set a plan before the requests it is to disturb, then check separately what the host
 * would hear and what the model really did.
 */
#include "device/device_model.h"

#include <gtest/gtest.h>

#include "protocol/codec.h"
#include "protocol/messages.h"
#include "protocol/reply_listener.h"
#include "support/device_messages.h"
#include "support/fake_ports.h"

namespace rqt60 {
namespace {

using Bytes = std::vector<uint8_t>;
using Action = FaultRule::Action;

// The request's size depends on how much data it carries, so the buffer is sized first and the
// builder then fills it in place.
Bytes Write(uint32_t address, const Bytes& data) {
    Bytes m(WriteRequestSize(data.size()));
    BuildWriteRequest(m.data(), data.data(), address, static_cast<uint32_t>(data.size()));
    return m;
}
Bytes Erase(uint32_t address, uint32_t length) {
    Bytes m(kEraseRequestSize);
    BuildEraseRequest(m.data(), 0, address, length);
    return m;
}
Bytes Read(uint32_t address, uint32_t length) {
    Bytes m(kReadRequestSize);
    BuildReadRequest(m.data(), address, length);
    return m;
}
const Bytes kEnter(kEnterUpdateRequest.begin(), kEnterUpdateRequest.end());
const Bytes kIdentity(kIdentityRequest.begin(), kIdentityRequest.end());
const Bytes kOk = testing::ResultReply(0);

// Feeds a reply through the real listener and returns the status it leaves.
int32_t StatusAfter(const Bytes& reply) {
    UpdateSession session;
    // 99 marks an untouched status. A reply the listener does not take as a result leaves it
    // standing, which neither 0 (done) nor 1 (damaged) could show.
    session.replyStatus = 99;
    testing::FakeMessageSource in;
    testing::RecordingSink out;
    ReplyListener(session, in, out).InterpretReply(SysExMessage(reply));
    return session.replyStatus;
}

TEST(DeviceModel, IdentifiesAsFamily114Member6OrAsConfigured) {
    DeviceModel model;
    auto replies = model.HandleMessage(kIdentity);
    ASSERT_EQ(replies.size(), 1u);
    // Family and member are each sent as two seven-bit bytes, low one first, so 114 becomes 0x72,
    // 0 and 6 becomes 0x06, 0.
    EXPECT_EQ(Bytes(replies[0].begin() + 6, replies[0].begin() + 10), (Bytes{0x72, 0, 0x06, 0}));

    DeviceModel other(DeviceConfig{.family = 115, .member = 300});
    replies = other.HandleMessage(kIdentity);
    // Member 300 needs both bytes: 300 = 2 * 128 + 44, hence 0x2C, 2.
    EXPECT_EQ(Bytes(replies[0].begin() + 6, replies[0].begin() + 10), (Bytes{0x73, 0, 0x2C, 2}));
}

TEST(DeviceModel, UpdateModeGatesEraseAndWrite) {
    DeviceModel model;
    EXPECT_EQ(model.HandleMessage(Erase(kMainRegion, 0x1000))[0], testing::ResultReply(11));
    EXPECT_EQ(model.HandleMessage(kEnter)[0], kOk);
    EXPECT_TRUE(model.inUpdateMode());
    EXPECT_EQ(model.HandleMessage(Erase(kMainRegion, 0x1000))[0], kOk);
    // The finish request gets no reply, so its effect shows only in the mode and the finish count.
    EXPECT_TRUE(model.HandleMessage(Bytes(kFinishRequest.begin(), kFinishRequest.end())).empty());
    EXPECT_FALSE(model.inUpdateMode());
    EXPECT_EQ(model.finishCount(), 1);

    // A refusal carries the same status 11 as an erase sent outside update mode, and leaves the
    // mode off.
    DeviceModel refusing(DeviceConfig{.refuseUpdateMode = true});
    EXPECT_EQ(refusing.HandleMessage(kEnter)[0], testing::ResultReply(11));
    EXPECT_FALSE(refusing.inUpdateMode());
}

TEST(DeviceModel, ErasesWritesAndReadsBack) {
    DeviceModel model;
    model.SetStamp(kMainRegion, "1.00");
    model.HandleMessage(kEnter);
    // 0x81 and 0xFF have the top bit set, which a SysEx data byte cannot have. They come back
    // intact only if encoding and decoding agree in both directions.
    const Bytes block{0x00, 0x81, 0xFF, 0x7E, 0x10};
    // Over unerased flash a write can only clear bits.
    EXPECT_EQ(model.HandleMessage(Write(kMainRegion + kStampOffset, block))[0], kOk);
    EXPECT_EQ(model.flash()[kMainRegion + kStampOffset], '1' & 0x00);
    // Erasing sets the bytes back to 0xFF, so the next write, which can only clear bits, leaves
    // exactly the block.
    EXPECT_EQ(model.HandleMessage(Erase(kMainRegion, kRegionSize))[0], kOk);
    EXPECT_EQ(model.HandleMessage(Write(kMainRegion + 10, block))[0], kOk);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), model.flash().begin() + kMainRegion + 10));

    const auto replies = model.HandleMessage(Read(kMainRegion + 10, 5));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], testing::ReadDataReply(block));
    // The write over unerased flash counts as well as the one after the erase. The log holds the
    // read last, with its full flash address rather than an offset into the region.
    EXPECT_EQ(model.CountRequests(RequestKind::Write), 2);
    EXPECT_EQ(model.log().back().kind, RequestKind::Read);
    EXPECT_EQ(model.log().back().address, kMainRegion + 10);
}

TEST(DeviceModel, ChecksWriteLengthChecksumAndRange) {
    DeviceModel model;
    model.HandleMessage(kEnter);
    Bytes bad = Write(0, {1, 2, 3});
    // The checksum sits just before the closing 0xF7. Flipping its lowest bit makes it wrong while
    // it stays a valid seven-bit byte.
    bad[bad.size() - 2] ^= 1;
    EXPECT_EQ(model.HandleMessage(bad)[0], testing::ResultReply(DeviceStatus::kBadChecksum));
    Bytes shortened = Write(0, {1, 2, 3});
    // With a byte gone from inside, the message is one short of what three data bytes need, and
    // the answer must name the length rather than the checksum.
    shortened.erase(shortened.begin() + 13);
    EXPECT_EQ(model.HandleMessage(shortened)[0], testing::ResultReply(DeviceStatus::kBadLength));
    // The first two bytes would still fit and only the third falls past the end, yet the whole
    // write is refused.
    EXPECT_EQ(model.HandleMessage(Write(kFlashSize - 2, {1, 2, 3}))[0],
              testing::ResultReply(DeviceStatus::kOutOfRange));
    EXPECT_EQ(model.HandleMessage(Read(kFlashSize, 4))[0],
              testing::ResultReply(DeviceStatus::kOutOfRange));
    // In 32 bits 0xFFFFFFF0 + 0x100 wraps round to 0xF0, which looks like an end inside the flash.
    // The range check must not be fooled by that sum.
    EXPECT_EQ(model.HandleMessage(Erase(0xFFFFFFF0, 0x100))[0],
              testing::ResultReply(DeviceStatus::kOutOfRange));
    // Still blank everywhere: no refused request may leave part of its work behind.
    EXPECT_TRUE(std::all_of(model.flash().begin(), model.flash().end(),
                            [](uint8_t b) { return b == 0xFF; }));
}

// A simulator runs for days: its log keeps the latest requests, its counts keep them all.
TEST(DeviceModel, TheRequestLogIsBoundedTheCountsAreNot) {
    DeviceModel model;
    // Each address doubles as a serial number. Ten requests more than the log holds push out
    // addresses 0 to 9, so the oldest one left is 10.
    for (size_t i = 0; i < DeviceModel::kLogLimit + 10; ++i)
        model.HandleMessage(Read(static_cast<uint32_t>(i), 4));
    EXPECT_EQ(model.log().size(), DeviceModel::kLogLimit);
    EXPECT_EQ(model.log().front().address, 10u);
    EXPECT_EQ(model.log().back().address, DeviceModel::kLogLimit + 9);
    EXPECT_EQ(model.CountRequests(RequestKind::Read),
              static_cast<int>(DeviceModel::kLogLimit + 10));
}

TEST(DeviceModel, CountsTheHostsAnswers) {
    DeviceModel model;
    // Both messages are answers from the host, so neither gets a reply, and each raises a counter
    // of its own.
    EXPECT_TRUE(model.HandleMessage(Bytes{0xF0, 0x52, 0x00, 0x00, 0x00, 0x00, 0xF7}).empty());
    EXPECT_TRUE(model.HandleMessage(Bytes(kIdentityReply.begin(), kIdentityReply.end())).empty());
    EXPECT_EQ(model.acksReceived(), 1);
    EXPECT_EQ(model.identityRepliesReceived(), 1);
}

TEST(DeviceModelFaults, DropSkipAndCount) {
    DeviceModel model;
    // Of four identity requests the first passes, the second and third go unanswered and the
    // fourth passes again. The update request in between uses up neither the skip nor the count.
    model.SetFaultPlan(
        {.rules = {{.action = Action::Drop, .on = RequestKind::Identity, .skip = 1, .count = 2}}});
    EXPECT_EQ(model.HandleMessage(kIdentity).size(), 1u);
    EXPECT_TRUE(model.HandleMessage(kEnter).size() == 1u);  // other kinds untouched
    EXPECT_TRUE(model.HandleMessage(kIdentity).empty());
    EXPECT_TRUE(model.HandleMessage(kIdentity).empty());
    EXPECT_EQ(model.HandleMessage(kIdentity).size(), 1u);
}

TEST(DeviceModelFaults, DroppedWriteIsStillCarriedOut) {
    DeviceModel model;
    model.HandleMessage(kEnter);
    model.HandleMessage(Erase(0, 0x1000));
    model.SetFaultPlan({.rules = {{.action = Action::Drop, .on = RequestKind::Write}}});
    // Only the answer is lost. The host hears nothing although the byte is already in flash, so
    // silence does not mean the write failed.
    EXPECT_TRUE(model.HandleMessage(Write(0, {0x42})).empty());
    EXPECT_EQ(model.flash()[0], 0x42);
}

TEST(DeviceModelFaults, RandomShareIsRepeatableForASeed) {
    auto losses = [](uint32_t seed) {
        DeviceModel model;
        // The random share works without any rule, and the seed alone decides which answers are
        // lost.
        model.SetFaultPlan({.rules = {}, .dropShare = 0.3, .seed = seed});
        std::vector<bool> lost;
        for (int i = 0; i < 200; ++i) lost.push_back(model.HandleMessage(kIdentity).empty());
        return lost;
    };
    const auto first = losses(7);
    EXPECT_EQ(first, losses(7));
    // A share of 0.3 over 200 requests gives about 60 losses; the bounds of 30 and 90 leave wide
    // room for another random sequence.
    const auto n = std::count(first.begin(), first.end(), true);
    EXPECT_GT(n, 30);
    EXPECT_LT(n, 90);
}

TEST(DeviceModelFaults, StatusInsteadOfTheAnswerLeavesFlashAlone) {
    DeviceModel model;
    model.HandleMessage(kEnter);
    model.HandleMessage(Erase(0, 0x1000));
    model.SetFaultPlan(
        {.rules = {
             {.action = Action::Status, .on = RequestKind::Write, .count = 2, .status = 0x21}}});
    // Unlike a dropped answer, a substituted status means the request was not carried out: flash
    // stays 0xFF until the rule's count of 2 is used up and the third write goes through.
    EXPECT_EQ(model.HandleMessage(Write(0, {0x42}))[0], testing::ResultReply(0x21));
    EXPECT_EQ(model.HandleMessage(Write(0, {0x42}))[0], testing::ResultReply(0x21));
    EXPECT_EQ(model.flash()[0], 0xFF);
    EXPECT_EQ(model.HandleMessage(Write(0, {0x42}))[0], kOk);
    EXPECT_EQ(model.flash()[0], 0x42);
}

// A lost request whose place a repeated acknowledgement took: status 0, nothing done.
TEST(DeviceModelFaults, AcknowledgedWithoutBeingCarriedOut) {
    DeviceModel model;
    model.HandleMessage(kEnter);
    // A byte that is not blank makes the skipped erase visible; on 0xFF, erased and untouched
    // would look the same.
    model.Fill(0, Bytes{0x00});
    model.SetFaultPlan({.rules = {{.action = Action::AckWithoutDoing, .on = RequestKind::Erase},
                                  {.action = Action::AckWithoutDoing, .on = RequestKind::Write}}});
    EXPECT_EQ(model.HandleMessage(Erase(0, 0x1000)), std::vector<Bytes>{kOk});
    EXPECT_EQ(model.flash()[0], 0x00);
    EXPECT_EQ(model.HandleMessage(Write(0x100, {0x42})), std::vector<Bytes>{kOk});
    EXPECT_EQ(model.flash()[0x100], 0xFF);
    // The rule gives no count and so acts once: the same write sent again is really done.
    EXPECT_EQ(model.HandleMessage(Write(0x100, {0x42})), std::vector<Bytes>{kOk});
    EXPECT_EQ(model.flash()[0x100], 0x42);
}

TEST(DeviceModel, ReadsLongerThanItsLimitAreIgnoredOrRefused) {
    DeviceModel model;
    // Changes through config() take effect from the next request. A read over the limit meets
    // silence by default, and a status only while refuseOtherReads is set.
    model.config().maxReadLength = 4;
    EXPECT_EQ(model.HandleMessage(Read(0, 4)).size(), 1u);
    EXPECT_TRUE(model.HandleMessage(Read(0, 256)).empty());
    model.config().refuseOtherReads = true;
    EXPECT_EQ(model.HandleMessage(Read(0, 5)),
              std::vector<Bytes>{testing::ResultReply(DeviceStatus::kOutOfRange)});
    model.config().refuseOtherReads = false;
    model.config().maxReadLength = 0;  // answers no read at all
    EXPECT_TRUE(model.HandleMessage(Read(0, 4)).empty());
}

TEST(DeviceModelFaults, ErrorRepliesBeforeTheEraseAnswer) {
    DeviceModel model;
    model.HandleMessage(kEnter);
    model.SetFaultPlan({.rules = {{.action = Action::StatusThenAnswer,
                                   .on = RequestKind::Erase,
                                   .status = 5,
                                   .repeat = 6}}});
    const auto replies = model.HandleMessage(Erase(0, 0x1000));
    // Six error replies come first and the real answer last, seven in all, so a host that stops at
    // the first reply would miss the success.
    ASSERT_EQ(replies.size(), 7u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(replies[i], testing::ResultReply(5));
    EXPECT_EQ(replies[6], kOk);
}

TEST(DeviceModelFaults, LateRepliesWaitForTheHost) {
    DeviceModel model;
    model.SetFaultPlan({.rules = {{.action = Action::Late, .on = RequestKind::EnterUpdate}}});
    EXPECT_TRUE(model.HandleMessage(kEnter).empty());
    // The request is carried out at once and only its reply is held back. Taking the late replies
    // also empties the queue.
    EXPECT_TRUE(model.inUpdateMode());
    EXPECT_TRUE(model.HasLateReplies());
    const auto late = model.TakeLateReplies();
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0], kOk);
    EXPECT_FALSE(model.HasLateReplies());
}

TEST(DeviceModelFaults, CorruptedReadRepliesAreDamagedForTheListener) {
    const std::pair<ReadCorruption, int32_t> cases[] = {
        {ReadCorruption::BadChecksum, 1},
        {ReadCorruption::WrongSubFunction, 1},
        {ReadCorruption::NotData, 99},  // keeps the previous status
        {ReadCorruption::Truncated, 1},
    };
    // A new model for each case gives every corruption a fresh rule and the same stamp to read.
    for (auto [corruption, status] : cases) {
        DeviceModel model;
        model.SetStamp(kBootRegion, "1.00");
        model.SetFaultPlan({.rules = {{.action = Action::CorruptRead, .corruption = corruption}}});
        const auto replies = model.HandleMessage(Read(kStampOffset, 4));
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(StatusAfter(replies[0]), status) << static_cast<int>(corruption);
    }
}

TEST(DeviceModelFaults, UnsolicitedRequestsComeBeforeTheAnswerAndSurviveDrops) {
    DeviceModel model;
    // No rule names a request kind, and all three act on the one identity request. The two extra
    // messages come in rule order, and the drop removes only the model's own answer, leaving two
    // messages instead of three.
    model.SetFaultPlan({.rules = {{.action = Action::IdentityRequestFirst},
                                  {.action = Action::AckRequestFirst, .ackFunction = 0x04},
                                  {.action = Action::Drop}}});
    const auto replies = model.HandleMessage(kIdentity);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0], kIdentity);
    // The rule's ackFunction, 0x04, is the byte just before the closing 0xF7.
    EXPECT_EQ(replies[1], (Bytes{0xF0, 0x52, 0x00, 0x00, 0x04, 0xF7}));
}

// What a crowded or lossy MIDI system adds: another sender's message before the answer, and an
// answer delivered twice.
TEST(DeviceModelFaults, AnotherSendersMessageAndRepeatedAnswers) {
    DeviceModel model;
    const Bytes wake{0xF0, 0x52, 0x00, 0x00, 0x60, 0x05, 0xF7};
    // The skip of 1 lets the update request's answer through once, behind the foreign message,
    // which is passed on byte for byte. The erase that follows is then answered twice.
    model.SetFaultPlan({.rules = {{.action = Action::MessageFirst, .count = 1, .message = wake},
                                  {.action = Action::Duplicate, .skip = 1}}});
    EXPECT_EQ(model.HandleMessage(kEnter), (std::vector<Bytes>{wake, kOk}));
    EXPECT_EQ(model.HandleMessage(Erase(0, 0x1000)), (std::vector<Bytes>{kOk, kOk}));
}

}  // namespace
}  // namespace rqt60
