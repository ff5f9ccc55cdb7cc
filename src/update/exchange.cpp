#include "update/exchange.h"

#include "update/message_texts.h"

namespace rqt60 {

namespace {

using std::chrono::steady_clock;

ExchangeEnd Interrupted(const UpdateSession& session) {
    if (session.closing) return ExchangeEnd::Closing;
    if (session.midiSystemGone) return ExchangeEnd::MidiSystemGone;
    if (session.deviceGone) return ExchangeEnd::DeviceGone;
    return ExchangeEnd::Answered;  // not interrupted
}

// The listener offers a reply, then sets replyEvent; so the answer is looked for after every
// wake, and the wait goes on past wake-ups that brought none (strays, read wake-ups).
Exchanged AwaitUntil(const UpdateContext& c, steady_clock::time_point deadline) {
    for (;;) {
        if (const ExchangeEnd end = Interrupted(c.session); end != ExchangeEnd::Answered)
            return {end};
        if (const auto answer = c.session.exchange.Answer())
            return {ExchangeEnd::Answered, *answer};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
        if (left.count() <= 0) return {ExchangeEnd::TimedOut};
        c.session.replyEvent.Wait(left);
    }
}

}  // namespace

Exchanged Exchange(const UpdateContext& c, const Expectation& expect,
                   std::chrono::milliseconds limit, const std::function<int()>& send) {
    if (const ExchangeEnd end = Interrupted(c.session); end != ExchangeEnd::Answered) return {end};
    c.session.exchange.Arm(expect);
    const auto deadline = steady_clock::now() + limit;
    if (send() != 0) {
        // A closing window closes the ports first: the send failed because of the close.
        if (const ExchangeEnd end = Interrupted(c.session); end != ExchangeEnd::Answered)
            return {end};
        return {ExchangeEnd::NotSent};
    }
    return AwaitUntil(c, deadline);
}

void ArmAgain(const UpdateContext& c, const Expectation& expect) {
    c.session.exchange.Continue(expect);
}

Exchanged Await(const UpdateContext& c, std::chrono::milliseconds limit) {
    return AwaitUntil(c, steady_clock::now() + limit);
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

}  // namespace rqt60
