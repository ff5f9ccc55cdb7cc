// One request and its answer. Every wait of the procedures goes through here: identification,
// update mode, erase, write, the BOOT check, the version reads and the read-back.
//
// What it guarantees, whatever the MIDI system loses, delays, repeats or lets in:
// - nothing the listener recorded before the request was armed (just before it is sent) answers
//   it: the exchange slot takes only replies offered after the arming;
// - only a reply of a kind the request can be answered by answers it: a repeated Identity Reply
//   or a wake-up without a status never answers an EnterUpdateRequest, a stray status 0 never
//   answers an IdentityRequest or a ReadRequest;
// - read data answers a read only when it carries exactly the number of bytes the read asked
//   for (the procedures give consecutive reads different lengths: see verify_flash.cpp);
// - the first fitting reply is the answer: a second copy of it never replaces it, and one that
//   comes after the wait is over never answers the next request unless it fits that one too.
// What it cannot tell: two replies of one kind without data (status 0 to two EraseRequests or
// two WriteRequests) look the same. A repeated acknowledgement can therefore pass for the next
// block's; only reading the flash back shows that, which is why an update reads back.
#pragma once

#include <chrono>
#include <functional>

#include "protocol/exchange_slot.h"
#include "update/update_context.h"

namespace rqt60 {

enum class ExchangeEnd {
    Answered,
    TimedOut,
    NotSent,         // the MIDI system did not take the request
    Closing,         // the window is closing: the procedure ends without a message
    MidiSystemGone,  // the MIDI system went away: text 123
    DeviceGone,      // the device's port went away (unplugged): text 125
};

struct Exchanged {
    ExchangeEnd end = ExchangeEnd::TimedOut;
    ReplyRecord reply{};  // when Answered
};

// What each request is answered by. A device that refuses a request answers with a status
// other than 0, which every request takes as its answer.
inline constexpr Expectation kIdentityAnswer{Accept::kIdentity | Accept::kResultFailure};
inline constexpr Expectation kResultAnswer{Accept::kResult};  // update mode, erase
inline constexpr Expectation kWriteAnswer{Accept::kResult | Accept::kDone};
constexpr Expectation ReadAnswer(int32_t length) {
    return {Accept::kReadData | Accept::kReadDamaged | Accept::kResultFailure, length};
}

// Arms the session's exchange slot with `expect`, sends the request with `send` (0 sent, -1
// not), and waits up to `limit` for the first reply that fits. The close, the MIDI system's loss
// and the device's end the wait at once, also when they made the send fail.
Exchanged Exchange(const UpdateContext& c, const Expectation& expect,
                   std::chrono::milliseconds limit, const std::function<int()>& send);

// One more reply to the request already answered, without sending it again (an erase's error
// replies are waited past): ArmAgain takes the first fitting reply that came after the answer,
// or waits for the next; Await waits for it.
void ArmAgain(const UpdateContext& c, const Expectation& expect);
Exchanged Await(const UpdateContext& c, std::chrono::milliseconds limit);

// The text for an exchange that ended without an answer for a reason every procedure treats
// alike: the MIDI system's loss (123), the device's (125); 0 for the close, which shows nothing.
int EndText(ExchangeEnd end);

// True when the procedure must stop for `end` whatever it was doing: the close, or the loss of
// the MIDI system or of the device.
constexpr bool EndsProcedure(ExchangeEnd end) {
    return end == ExchangeEnd::Closing || end == ExchangeEnd::MidiSystemGone ||
           end == ExchangeEnd::DeviceGone;
}

}  // namespace rqt60
