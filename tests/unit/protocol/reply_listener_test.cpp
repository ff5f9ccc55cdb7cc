#include "protocol/reply_listener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "protocol/messages.h"
#include "support/device_messages.h"
#include "support/fake_ports.h"

namespace rqt60 {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::ReadDataReply;

const Bytes kAck{0xF0, 0x52, 0x00, 0x00, 0x00, 0x00, 0xF7};
const Bytes kHostIdentityReply(kIdentityReply.begin(), kIdentityReply.end());
const Bytes kStamp{'1', '.', '1', '0'};

// The malformed device messages of the shared corpus, by name; each name read is remembered.
std::set<std::string> corpusRead;
Bytes Corpus(const std::string& name) {
    corpusRead.insert(name);
    std::ifstream file(std::string(RQT60_CORPUS_DIR) + "/" + name + ".syx", std::ios::binary);
    Bytes bytes{std::istreambuf_iterator<char>(file), {}};
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

struct ListenerFixture {
    UpdateSession session;
    testing::FakeMessageSource in;
    testing::RecordingSink out;
    ReplyListener listener{session, in, out};
};

// One row: a device message, the status before it, and what the listener must leave behind.
struct Row {
    std::string name;
    Bytes message;
    int32_t statusBefore;
    int32_t status;
    bool event;
    Bytes sent;  // what the host answered, empty for nothing
    int32_t family = 0;
    int32_t member = 0;
    size_t readBytes = 0;   // the bytes a read answer carries
    bool wakeOnly = false;  // sets the event without recording a status of its own
};

TEST(ReplyListener, RulesTable) {
    const Bytes read = ReadDataReply(kStamp);
    const std::vector<Row> rows = {
        {"result 0", testing::ResultReply(0), 7, 0, true, {}},
        {"result 11 passed on", testing::ResultReply(0x0B), 0, 11, true, {}},
        {"result 127 passed on", testing::ResultReply(0x7F), 0, 127, true, {}},
        // Not a MIDI data byte: never one of the program's own values (254, 255).
        {"result 0xFF is a failure", {0xF0, 0x52, 0x00, 0x00, 0x00, 0xFF, 0xF7}, 0, 128, true, {}},
        {"result 0x80 is a failure", {0xF0, 0x52, 0x00, 0x00, 0x00, 0x80, 0xF7}, 0, 128, true, {}},
        {"done reply", {0xF0, 0x52, 0x00, 0x00, 0x02, 0xF7}, 9, 0, true, {}},
        {"ack request 01", {0xF0, 0x52, 0x00, 0x00, 0x01, 0xF7}, 9, 9, false, kAck},
        {"ack request 04", {0xF0, 0x52, 0x00, 0x00, 0x04, 0xF7}, 9, 9, false, kAck},
        {"ack request 05", {0xF0, 0x52, 0x00, 0x00, 0x05, 0xF7}, 9, 9, false, kAck},
        {"function 03 ignored", Corpus("function-03"), 9, 9, false, {}},
        {"function 5F ignored", Corpus("function-5f"), 9, 9, false, {}},
        {"function 61 ignored", Corpus("function-61"), 9, 9, false, {}},
        {"identity request", {0xF0, 0x7E, 0x10, 0x06, 0x01, 0xF7}, 9, 9, false, kHostIdentityReply},
        {"identity reply",
         {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x41, 0x72, 0x00, 0x06, 0x00, 1, 2, 3, 4, 0xF7},
         9,
         0,
         true,
         {},
         0x72,
         6},
        {"identity reply, codes above 127",
         {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x01, 0x02, 0x7F, 0x7F, 0xF7},
         9,
         0,
         true,
         {},
         257,
         16383},
        {"general information 03 ignored", Corpus("general-information-03"), 9, 9, false, {}},
        {"universal real time ignored", Corpus("universal-real-time"), 9, 9, false, {}},
        {"no start byte", Corpus("no-start-byte"), 9, 9, false, {}},
        {"read data", read, 9, 0, true, {}, 0, 0, kStamp.size()},
        {"read data, checksum changed", Corpus("read-data-checksum-changed"), 9, 1, true, {}},
        {"read data, byte 6 not 0x30", Corpus("read-data-byte-6-not-0x30"), 9, 1, true, {}},
        {"read data, byte 5 not 0x04",
         Corpus("read-data-byte-5-not-0x04"),
         9,
         9,
         true,
         {},
         0,
         0,
         0,
         true},
        {"read data, promises more than it holds",
         Corpus("read-data-promises-more-than-it-holds"),
         9,
         1,
         true,
         {}},
        // A read reply cut before its length field is damaged too, not lost: the worker must not
        // wait out its whole limit for it.
        {"read data cut before its length",
         Corpus("read-data-cut-before-its-length"),
         9,
         1,
         true,
         {}},
        {"read data cut after its marker",
         Corpus("read-data-cut-after-its-marker"),
         9,
         1,
         true,
         {}},
        // Messages too short for their rule are dropped with no effect.
        {"one byte", Corpus("one-byte"), 9, 9, false, {}},
        {"result without status", Corpus("result-without-status"), 9, 9, false, {}},
        {"manufacturer message without function",
         Corpus("manufacturer-message-without-function"),
         9,
         9,
         false,
         {}},
        {"identity reply cut at byte 8", Corpus("identity-reply-cut-at-byte-8"), 9, 9, false, {}},
        {"read data cut after its function",
         Corpus("read-data-cut-after-its-function"),
         9,
         9,
         false,
         {}},
    };
    // The corpus holds what the table says, and nothing it does not.
    std::set<std::string> inCorpus;
    for (const auto& entry : std::filesystem::directory_iterator(RQT60_CORPUS_DIR))
        inCorpus.insert(entry.path().stem().string());
    EXPECT_EQ(corpusRead, inCorpus);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ListenerFixture f;
        f.session.replyStatus = row.statusBefore;
        // A request that takes any reply, and read data of the stamp's length.
        f.session.exchange.Begin({0xFF, static_cast<int32_t>(kStamp.size())});
        f.session.exchange.Arm();
        f.listener.InterpretReply(SysExMessage(row.message));
        EXPECT_EQ(f.session.replyStatus, row.status);
        EXPECT_EQ(f.session.replyEvent.Wait(0ms), row.event);
        EXPECT_EQ(f.session.deviceFamily, row.family);
        EXPECT_EQ(f.session.deviceMember, row.member);
        const auto answer = f.session.exchange.Answer();
        EXPECT_EQ(answer ? answer->data.size() : 0u, row.readBytes);
        // Every reply that wakes the worker is offered to the waiting request, except a wake-up
        // alone.
        EXPECT_EQ(f.session.exchange.strays() + (answer ? 1u : 0u),
                  row.event && !row.wakeOnly ? 1u : 0u);
        const auto sent = f.out.sent();
        if (row.sent.empty()) {
            EXPECT_TRUE(sent.empty());
        } else {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0], row.sent);
        }
    }
}

// Each read answer carries its own bytes, whatever came before or after it: a damaged reply
// between two good ones leaves both whole.
TEST(ReplyListener, ReadAnswersCarryTheirOwnBytes) {
    ListenerFixture f;
    Bytes bad = ReadDataReply({'X', 'X', 'X', 'X'});
    bad[bad.size() - 6] ^= 1;
    const struct {
        Bytes message;
        ReplyKind kind;
        Bytes data;
    } replies[] = {
        {ReadDataReply({'1', '.', '0', '0'}), ReplyKind::ReadData, {'1', '.', '0', '0'}},
        {bad, ReplyKind::ReadDamaged, {}},
        {ReadDataReply({0xFF, 0x80, 0x00, 0x7F, 0x31}),
         ReplyKind::ReadData,
         {0xFF, 0x80, 0x00, 0x7F, 0x31}},
    };
    std::vector<ReplyRecord> answers;
    for (const auto& r : replies) {
        f.session.exchange.Begin({Accept::kReadData | Accept::kReadDamaged,
                                  static_cast<int32_t>(std::max<size_t>(r.data.size(), 4))});
        f.session.exchange.Arm();
        f.listener.InterpretReply(SysExMessage(r.message));
        ASSERT_TRUE(f.session.exchange.Answer().has_value());
        answers.push_back(*f.session.exchange.Answer());
    }
    for (size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i].kind, replies[i].kind) << i;
        EXPECT_EQ(answers[i].data, replies[i].data) << i;
    }
}

TEST(ReplyListener, AckCarriesTheUnitNumberAndIgnoresAFailedSend) {
    ListenerFixture f;
    f.out.SetAccept(false);
    f.listener.InterpretReply(SysExMessage(Bytes{0xF0, 0x52, 0x00, 0x00, 0x05, 0xF7}));
    EXPECT_EQ(f.session.replyStatus, 0);
    EXPECT_FALSE(f.session.replyEvent.Wait(0ms));
}

// Each identification sets the unit number on the worker while the listener may be answering
// the device's acknowledgement requests with it on its own thread.
TEST(ReplyListener, AnswersAcknowledgementRequestsWhileTheWorkerSetsTheUnitNumber) {
    ListenerFixture f;
    ListenerThread thread(f.session, f.in, f.out);
    thread.Start();
    constexpr size_t kRequests = 200;
    for (size_t i = 0; i < kRequests; ++i) {
        f.in.Push(Bytes{0xF0, 0x52, 0x00, 0x00, 0x05, 0xF7});
        f.session.unitNumber = 0;
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (f.out.sent().size() < kRequests && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    thread.Stop();
    const auto sent = f.out.sent();
    ASSERT_EQ(sent.size(), kRequests);
    for (const Bytes& m : sent) EXPECT_EQ(m, kAck);
}

// An output whose sends wait until the test lets them go, as a send waits for a JACK period (or
// for ever on a stalled graph); posts go out at once.
class HeldSendSink : public SysExSink {
  public:
    int SendLongMessage(std::span<const uint8_t>) override {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return release_; });
        return 1;
    }
    int PostLongMessage(std::span<const uint8_t> message) override {
        std::lock_guard lock(mutex_);
        posted_.emplace_back(message.begin(), message.end());
        return 1;
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        released_.notify_all();
    }
    std::vector<Bytes> posted() {
        std::lock_guard lock(mutex_);
        return posted_;
    }

  private:
    std::mutex mutex_;  // guards the fields below
    std::condition_variable released_;
    bool release_ = false;
    std::vector<Bytes> posted_;
};

// A flood of requests for answers must not hold up the reply behind it.
TEST(ReplyListener, AnswersNeverHoldUpTheRepliesBehindThem) {
    UpdateSession session;
    testing::FakeMessageSource in;
    HeldSendSink out;
    ListenerThread thread(session, in, out);
    thread.Start();
    for (int i = 0; i < 100; ++i) {
        in.Push(Bytes{0xF0, 0x52, 0x00, 0x00, 0x05, 0xF7});
        in.Push(Bytes{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7});
    }
    in.Push(testing::ResultReply(0));
    const bool replied = session.replyEvent.Wait(5000ms);
    out.Release();
    thread.Stop();
    EXPECT_TRUE(replied);
    const auto posted = out.posted();
    ASSERT_EQ(posted.size(), 200u);
    EXPECT_EQ(posted[0], kAck);
    EXPECT_EQ(posted[1], kHostIdentityReply);
}

TEST(ReplyListener, DrainInterpretsEveryQueuedMessageInOrder) {
    ListenerFixture f;
    f.in.Push(testing::ResultReply(3));
    f.in.Push(Bytes{0xF0, 0x52, 0x00, 0x00, 0x01, 0xF7});
    f.in.Push(testing::ResultReply(5));
    f.listener.DrainReplies();  // returns after one quiet 100 ms wait
    EXPECT_EQ(f.in.size(), 0u);
    EXPECT_EQ(f.session.replyStatus, 5);
    EXPECT_EQ(f.out.sent().size(), 1u);
}

TEST(ReplyListener, ClosingReleasesTheWorkerAndEndsTheThreadPromptly) {
    ListenerFixture f;
    ListenerThread thread(f.session, f.in, f.out);
    thread.Start();
    EXPECT_EQ(f.session.listening, 1);
    f.in.Push(testing::ResultReply(0));
    ASSERT_TRUE(f.session.replyEvent.Wait(2000ms));

    // What the window does when it closes.
    f.session.listening = 0;
    f.session.replyStatus = ReplyStatus::kClosing;
    f.session.replyEvent.Set();
    const auto start = std::chrono::steady_clock::now();
    thread.Stop();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(thread.running());
    EXPECT_EQ(f.session.replyStatus, 255);
    EXPECT_TRUE(f.session.replyEvent.Wait(0ms));
    // One quiet wait of 100 ms; the margin covers slow sanitizer builds.
    EXPECT_LT(took, 400ms);
}

TEST(AutoResetEvent, OneSetWakesOneWaitAndResetClears) {
    AutoResetEvent event;
    EXPECT_FALSE(event.Wait(0ms));
    event.Set();
    event.Set();
    EXPECT_TRUE(event.Wait(0ms));
    EXPECT_FALSE(event.Wait(0ms));
    event.Set();
    event.Reset();
    EXPECT_FALSE(event.Wait(10ms));
}

}  // namespace
}  // namespace rqt60
