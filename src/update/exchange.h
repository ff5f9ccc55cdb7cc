// One request and its answer. Every wait of the procedures goes through here: identification,
// update mode, erase, write, the BOOT check, the version reads and the read-back.
//
// What it assumes:
// - of the device (all its interface promises): it answers each send of a request at most once
//   (an erase may send error replies before its last answer), in the order the requests reached
//   it, one request at a time; a reply carries no request number, and read data carries its
//   length but not its address. It may answer late, or not at all; a reply that has not come
//   after the identity's whole wait, in which nothing else was asked, never comes.
// - of each MIDI system: it delivers the device's messages in the order they were sent, whole or
//   not at all. It may lose one: the ALSA sequencer says so when our input overflowed, the input
//   queue when it was full, a JACK client when its inbox was full (the host asks again at once),
//   and a send it refuses says so at once (sent again after a pause); a loss on the way that
//   nothing reports is a time-out. JACK may deliver a cycle's messages twice when a client
//   missed its cycle (it reports an xrun or a missed cycle); ALSA and the in-process system
//   never repeat a message. Messages another program sends to us are dropped by the backends
//   (ALSA tells the sender, JACK undoes the connection); another program's requests to the
//   device make it answer them too, which we see only as replies nobody asked for.
//
// What it guarantees, under those assumptions:
// - nothing recorded before a request was sent answers it (the slot takes only replies offered
//   after the arming), and only a reply of a kind the request can be answered by answers it: a
//   repeated Identity Reply never answers an EnterUpdateRequest, a stray status 0 never an
//   IdentityRequest or a ReadRequest, read data only a read of its length;
// - a reply still owed to an earlier request never answers a later one: a request sent more
//   than once leaves replies owed, and before the next request whose answer could be one of them
//   the host fences, asking for the device's identity; once its Identity Reply is in, the device
//   has answered everything before it (in order), so what came or is lost is settled (a fence
//   left unanswered for the identity's whole wait settles it too: no reply comes that late);
// - read data byte for byte like the reply before it may be that reply repeated: it leaves an
//   answer owed, so the next read is fenced, and the read-back reads such an address again before
//   it counts its bytes (an answer equal to the one before is otherwise unprovable);
// - a reply that answers nothing and that nothing owed explains is counted as surplus: the
//   device answered another program's request, or a reply was repeated. A run that sees surplus
//   reads back what it wrote, as after the MIDI system's own trouble.
// What it cannot tell: a surplus reply that arrives where a lost one was owed looks like the
// answer; for status replies (acknowledgements carry no block number) only reading the flash
// back shows it, which is why an update reads back; for read data the read-back's content checks
// and its second look at what looked repeated or surplus.
#pragma once

#include <chrono>
#include <functional>

#include "protocol/exchange_slot.h"
#include "update/update_context.h"

namespace rqt60 {

enum class ExchangeEnd {
    Answered,
    TimedOut,
    NotSent,         // the MIDI system did not take the request, sent again a few times
    Closing,         // the window is closing: the procedure ends without a message
    MidiSystemGone,  // the MIDI system went away: text 123
    DeviceGone,      // the device's port went away (unplugged): text 125
};

struct Exchanged {
    ExchangeEnd end = ExchangeEnd::TimedOut;
    ReplyRecord reply{};  // when Answered
};

// What each request is answered by, and what its sends bring back. A device that refuses a
// request answers with a status other than 0, which every request takes as its answer; a
// DoneReply is taken like a ResultReply with status 0.
inline constexpr Expectation kIdentityAnswer{Accept::kIdentity | Accept::kResultFailure, -1,
                                             Accept::kIdentity};
inline constexpr Expectation kResultAnswer{Accept::kResult | Accept::kDone};  // mode, erase, write
inline constexpr Expectation kFenceAnswer{Accept::kIdentity};
constexpr Expectation ReadAnswer(int32_t length) {
    return {Accept::kReadData | Accept::kReadDamaged | Accept::kResultFailure, length};
}

// One request: sent, and sent again, by the procedure that owns it, and answered by the first
// reply that fits. `send` sends it once (0 sent, -1 not). The close, the MIDI system's loss and
// the device's end every wait at once, also when they made the send fail. A reply the MIDI system
// reports lost is asked for again at once, a send it refuses is tried again after a pause.
class Request {
  public:
    Request(const UpdateContext& c, const Expectation& expect, std::function<int()> send);

    // Sends the request (again) and waits up to `limit` for its answer. When a reply still owed
    // to an earlier request could pass for this one's, a fence comes first, with the identity's
    // wait; a fence that goes unanswered that long counts as settled too.
    Exchanged Send(std::chrono::milliseconds limit);
    // One more reply to the request already answered, without sending it again (an erase's error
    // replies are waited past): the first fitting reply that came after the answer, or the next.
    Exchanged AwaitAnother(const Expectation& expect, std::chrono::milliseconds limit);

  private:
    friend Exchanged Fence(const UpdateContext& c, std::chrono::milliseconds limit);
    Exchanged SendAndAwait(std::chrono::milliseconds limit);
    Exchanged AwaitUntil(std::chrono::steady_clock::time_point deadline, uint64_t lossesBefore,
                         bool& lost) const;

    const UpdateContext& c_;
    const Expectation expect_;
    const std::function<int()> send_;
};

// A request sent once: Request(c, expect, send).Send(limit).
Exchanged Exchange(const UpdateContext& c, const Expectation& expect,
                   std::chrono::milliseconds limit, const std::function<int()>& send);

// Asks for the device's identity and waits up to `limit` for it: once it is in, every reply to
// what was sent before has come or is lost. Answered, or how the wait ended.
Exchanged Fence(const UpdateContext& c, std::chrono::milliseconds limit);

// The text for an exchange that ended without an answer for a reason every procedure treats
// alike: the MIDI system's loss (123), the device's (125); 0 for the close, which shows nothing.
int EndText(ExchangeEnd end);

// True when the procedure must stop for `end` whatever it was doing: the close, or the loss of
// the MIDI system or of the device.
constexpr bool EndsProcedure(ExchangeEnd end) {
    return end == ExchangeEnd::Closing || end == ExchangeEnd::MidiSystemGone ||
           end == ExchangeEnd::DeviceGone;
}

// Replies that came which no request of ours asked for, and everything the MIDI system reports
// it may have lost or repeated, since the session began: a run that sees either grow cannot
// trust an acknowledgement.
uint64_t TroubleSeen(const UpdateContext& c);

}  // namespace rqt60
