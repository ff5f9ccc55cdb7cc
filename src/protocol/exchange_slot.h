// Which reply a waiting request takes, and what the replies that answer nothing say. The device's
// replies carry no request number, so a reply is matched to its request by when it came and what
// it is:
//
// - the worker begins a request with what it can be answered by, and arms the slot before each
//   send of it (a resend of the same request may be answered by any of its sends' replies);
// - the listener offers every reply it records, in the order they arrive;
// - the first reply that fits is kept as the answer and the slot disarms: a later copy never
//   replaces it, and nothing recorded before the arming is ever taken.
//
// What fits is the reply's kind (an Identity Reply never answers an EraseRequest, a ResultReply
// with status 0 never answers an IdentityRequest or a ReadRequest) and, for read data, the number
// of bytes it carries, which must be the number the read asked for.
//
// The slot also keeps account of replies still owed: each send may be answered once, so after a
// request that was sent more than once, up to that many more replies may still come for it.
// Such a reply is explained; a reply that nothing owed explains is surplus (another program's
// request answered by the device, or a message the MIDI system repeated). Before a request whose
// answer could be confused with a reply still owed to an earlier one, the worker fences: it asks
// for something answered by another kind (see update/exchange.h).
//
// Protection: one mutex around all of it. A read answer carries its own bytes, so no later reply
// can change what the worker took.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace rqt60 {

enum class ReplyKind : uint8_t {
    Result,      // ResultReply: `status` is its status byte (0x80 and up become kNotADataByte)
    Done,        // DoneReply
    Identity,    // the device's Identity Reply: `family`, `member`
    ReadData,    // a ReadDataReply whose checksum matched: `dataLength` bytes at `dataOffset`
    ReadDamaged  // a ReadDataReply that failed: `dataLength` is its length field, -1 if unread
};

struct ReplyRecord {
    ReplyKind kind = ReplyKind::Result;
    int32_t status = 0;
    int32_t family = 0;
    int32_t member = 0;
    int32_t dataLength = -1;
    std::vector<uint8_t> data{};  // read data's bytes, dataLength of them
    // Read data byte for byte like the reply recorded just before it: it may be that reply
    // again, repeated by the MIDI system, in place of an answer still on its way.
    bool maybeRepeat = false;
};

// Kinds of replies, as sets: what a request can be answered by, and what its sends may bring.
namespace Accept {
inline constexpr uint8_t kResultSuccess = 1 << 0;
inline constexpr uint8_t kResultFailure = 1 << 1;  // a status other than 0
inline constexpr uint8_t kDone = 1 << 2;
inline constexpr uint8_t kIdentity = 1 << 3;
inline constexpr uint8_t kReadData = 1 << 4;     // with exactly readLength bytes
inline constexpr uint8_t kReadDamaged = 1 << 5;  // whose length, where readable, is readLength
inline constexpr uint8_t kResult = kResultSuccess | kResultFailure;
}  // namespace Accept

// The set a reply belongs to.
uint8_t KindOf(const ReplyRecord& reply);

struct Expectation {
    uint8_t accept = 0;
    int32_t readLength = -1;
    // What a device keeping its interface sends back to the request; 0: what it accepts.
    uint8_t brings = 0;
    constexpr uint8_t Brings() const { return brings != 0 ? brings : accept; }
};

// True when `reply` can answer a request that expects `expect`.
bool Fits(const Expectation& expect, const ReplyRecord& reply);

class ExchangeSlot {
  public:
    // The worker, for a new request: what answers it. Replies kept since the last answer that
    // nobody took are judged now (explained or surplus).
    void Begin(const Expectation& expect);
    // True when a reply still owed to an earlier request could pass for this one's answer.
    bool NeedsFence() const;
    // The worker, right before each send of the request: from now on the first fitting reply is
    // the answer. Counts the send as owed a reply.
    void Arm();
    // The send that Arm was for did not go out: nothing is owed for it.
    void Unsent();
    // Nothing owed will come any more: the link has been quiet longer than any answer takes.
    void ForgetOwed();
    // The worker, for one more reply to the request already answered (an erase's error replies
    // are waited past): the first reply since that answer that fits, kept while none was wanted,
    // or else the next to come.
    void Continue(const Expectation& expect);
    // The listener, for every reply it records: true when it became the answer.
    bool Offer(const ReplyRecord& reply);
    // The worker: the answer, once there is one.
    std::optional<ReplyRecord> Answer() const;
    // Replies offered while none was wanted or that did not fit.
    uint64_t strays() const;
    // Replies that answered nothing and that no send of ours still owed: the device answered
    // someone else's request, or the MIDI system repeated a reply. All of them; and read data
    // other than a copy of the reply just before it, which a read may have taken for its answer.
    uint64_t surplus() const;
    uint64_t readSurplus() const;

  private:
    // Replies after an answer, kept for Continue; a few are plenty between two waits.
    static constexpr size_t kKeptAfterAnswer = 16;

    void Judge(const ReplyRecord& reply);  // a reply that answered nothing; under mutex_

    mutable std::mutex mutex_;
    Expectation expect_{};
    bool armed_ = false;
    std::optional<ReplyRecord> answer_;
    std::deque<ReplyRecord> sinceAnswer_;
    int sends_ = 0;           // of the current request, that went out
    int owed_ = 0;            // replies that sends made so far may still bring
    uint8_t owedKinds_ = 0;   // of what kinds
    uint8_t priorKinds_ = 0;  // what replies owed to earlier requests may be, at Begin
    uint64_t strays_ = 0;
    uint64_t surplus_ = 0;
    uint64_t readSurplus_ = 0;
};

}  // namespace rqt60
