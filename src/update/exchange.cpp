#include "update/exchange.h"

#include <algorithm>
#include <thread>

#include "protocol/messages.h"
#include "update/message_texts.h"

namespace rqt60 {

namespace {

using std::chrono::steady_clock;

// A send the MIDI system refuses is tried this many times in all, a pause apart; a reply the
// input reports lost is asked for again this many times per wait. Both only bound a MIDI system
// that keeps failing: each try is cheap and the device answers every one alike.
constexpr int kSendTries = 3;
constexpr int kLossResends = 3;

ExchangeEnd Interrupted(const UpdateSession& session) {
    if (session.closing) return ExchangeEnd::Closing;
    if (session.midiSystemGone) return ExchangeEnd::MidiSystemGone;
    if (session.deviceGone) return ExchangeEnd::DeviceGone;
    return ExchangeEnd::Answered;  // not interrupted
}

int SendIdentityRequest(const UpdateContext& c) {
    return SendSysEx(c.out, kIdentityRequest.data(), static_cast<int32_t>(kIdentityRequest.size()));
}

}  // namespace

Request::Request(const UpdateContext& c, const Expectation& expect, std::function<int()> send)
    : c_(c), expect_(expect), send_(std::move(send)) {
    c_.session.exchange.Begin(expect_);
}

Exchanged Request::Send(std::chrono::milliseconds limit) {
    if (const ExchangeEnd end = Interrupted(c_.session); end != ExchangeEnd::Answered) return {end};
    if (c_.session.exchange.NeedsFence()) {
        // The identity's own wait, not this request's: a device still working through the
        // requests sent again has time to answer them all, and the run settles. A fence that
        // goes unanswered that long leaves the link quiet as long: what was owed is lost.
        const Exchanged fenced = Fence(c_, std::max(limit, c_.timing.identityWait));
        if (EndsProcedure(fenced.end)) return {fenced.end};
        if (fenced.end != ExchangeEnd::Answered) c_.session.exchange.ForgetOwed();
        c_.session.exchange.Begin(expect_);
    }
    return SendAndAwait(limit);
}

Exchanged Request::SendAndAwait(std::chrono::milliseconds limit) {
    ExchangeSlot& slot = c_.session.exchange;
    for (int refused = 0, resent = 0;;) {
        const uint64_t losses = c_.session.inputLosses.load();
        slot.Arm();
        if (send_() != 0) {
            slot.Unsent();
            // A closing window closes the ports first: the send failed because of the close.
            if (const ExchangeEnd end = Interrupted(c_.session); end != ExchangeEnd::Answered)
                return {end};
            if (++refused >= kSendTries) return {ExchangeEnd::NotSent};
            std::this_thread::sleep_for(c_.timing.writePause);
            continue;
        }
        bool lost = false;
        const Exchanged x = AwaitUntil(steady_clock::now() + limit, losses, lost);
        if (!lost) return x;
        if (resent++ >= kLossResends) return {ExchangeEnd::TimedOut};
    }
}

Exchanged Request::AwaitAnother(const Expectation& expect, std::chrono::milliseconds limit) {
    c_.session.exchange.Continue(expect);
    bool lost = false;
    const Exchanged x =
        AwaitUntil(steady_clock::now() + limit, c_.session.inputLosses.load(), lost);
    if (!lost) return x;
    // The reply waited for may be the one lost: the request itself is asked again.
    return SendAndAwait(limit);
}

// The listener offers a reply, then sets replyEvent; so the answer is looked for after every
// wake, and the wait goes on past wake-ups that brought none (strays, read wake-ups). A loss the
// input reports ends the wait with `lost` set.
Exchanged Request::AwaitUntil(steady_clock::time_point deadline, uint64_t lossesBefore,
                              bool& lost) const {
    for (;;) {
        if (const ExchangeEnd end = Interrupted(c_.session); end != ExchangeEnd::Answered)
            return {end};
        if (const auto answer = c_.session.exchange.Answer())
            return {ExchangeEnd::Answered, *answer};
        if (c_.session.inputLosses.load() != lossesBefore) {
            lost = true;
            return {ExchangeEnd::TimedOut};
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
        if (left.count() <= 0) return {ExchangeEnd::TimedOut};
        c_.session.replyEvent.Wait(left);
    }
}

Exchanged Exchange(const UpdateContext& c, const Expectation& expect,
                   std::chrono::milliseconds limit, const std::function<int()>& send) {
    return Request(c, expect, send).Send(limit);
}

Exchanged Fence(const UpdateContext& c, std::chrono::milliseconds limit) {
    // Never fenced itself: nothing answers it but an Identity Reply, and one still owed to an
    // earlier fence has come by now (a request answered since was sent after it).
    Request fence(c, kFenceAnswer, [&c] { return SendIdentityRequest(c); });
    return fence.SendAndAwait(limit);
}

int EndText(ExchangeEnd end) {
    switch (end) {
        case ExchangeEnd::MidiSystemGone:
            return Text::kMidiSystemGone;
        case ExchangeEnd::DeviceGone:
            return Text::kDeviceGone;
        default:
            return 0;
    }
}

uint64_t TroubleSeen(const UpdateContext& c) {
    return c.session.exchange.surplus() + (c.transportTrouble ? c.transportTrouble() : 0);
}

}  // namespace rqt60
