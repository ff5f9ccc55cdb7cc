// Which reply a waiting request takes. The device's replies carry no request number, so a reply
// is matched to its request by when it came and what it is:
//
// - the worker arms the slot with what its request can be answered by, before it sends;
// - the listener offers every reply it records, in the order they arrive;
// - the first reply that fits is kept as the answer and the slot disarms: a later copy never
//   replaces it, and nothing recorded before the arming is ever taken.
//
// What fits is the reply's kind (an Identity Reply never answers an EraseRequest, a
// ResultReply with status 0 never answers an IdentityRequest or a ReadRequest) and, for read
// data, the number of bytes it carries, which must be the number the read asked for.
//
// Protection: one mutex around the expectation, the answer and the count of strays. The data
// of a read answer lies in the session's readBack, where the listener wrote it before the offer;
// the worker reads it after taking the answer, and only resets readBackCount before its next
// request, so the listener appends any later reply behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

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
    int32_t dataOffset = 0;  // into readBack
    int32_t dataLength = -1;
};

// What a request can be answered by: a set of these, and for reads the length asked for.
namespace Accept {
inline constexpr uint8_t kResultSuccess = 1 << 0;
inline constexpr uint8_t kResultFailure = 1 << 1;  // a status other than 0
inline constexpr uint8_t kDone = 1 << 2;
inline constexpr uint8_t kIdentity = 1 << 3;
inline constexpr uint8_t kReadData = 1 << 4;     // with exactly readLength bytes
inline constexpr uint8_t kReadDamaged = 1 << 5;  // whose length, where readable, is readLength
inline constexpr uint8_t kResult = kResultSuccess | kResultFailure;
}  // namespace Accept

struct Expectation {
    uint8_t accept = 0;
    int32_t readLength = -1;
};

// True when `reply` can answer a request that expects `expect`.
bool Fits(const Expectation& expect, const ReplyRecord& reply);

class ExchangeSlot {
  public:
    // The worker, before it sends a request: from now on the first fitting reply is the answer.
    void Arm(const Expectation& expect);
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

  private:
    // Replies after an answer, kept for Continue; a few are plenty between two waits.
    static constexpr size_t kKeptAfterAnswer = 16;

    mutable std::mutex mutex_;
    Expectation expect_{};
    bool armed_ = false;
    std::optional<ReplyRecord> answer_;
    std::deque<ReplyRecord> sinceAnswer_;
    uint64_t strays_ = 0;
};

}  // namespace rqt60
