/*
 * Picks out of the incoming replies the one an exchange waits for. Arm starts an exchange, Offer
 * stores the first fitting reply and disarms the slot, and Answer returns a copy of it. Continue
 * sets the next expectation without losing replies that came in after the answer. One mutex guards
 * it all, so replies may be offered on another thread than the one that arms and reads.
 */
#include "protocol/exchange_slot.h"

namespace rqt60 {

bool Fits(const Expectation& e, const ReplyRecord& r) {
    switch (r.kind) {
        case ReplyKind::Result:
            return (e.accept & (r.status == 0 ? Accept::kResultSuccess : Accept::kResultFailure)) !=
                   0;
        case ReplyKind::Done:
            return (e.accept & Accept::kDone) != 0;
        case ReplyKind::Identity:
            return (e.accept & Accept::kIdentity) != 0;
        case ReplyKind::ReadData:
            return (e.accept & Accept::kReadData) != 0 && r.dataLength == e.readLength;
        case ReplyKind::ReadDamaged:
            // A negative length passes whatever was asked for; any other must equal the length
            // expected.
            return (e.accept & Accept::kReadDamaged) != 0 &&
                   (r.dataLength < 0 || r.dataLength == e.readLength);
    }
    return false;
}

void ExchangeSlot::Arm(const Expectation& expect) {
    std::lock_guard lock(mutex_);
    expect_ = expect;
    armed_ = true;
    answer_.reset();
    // Replies kept from the exchange before are dropped without counting as strays.
    sinceAnswer_.clear();
}

void ExchangeSlot::Continue(const Expectation& expect) {
    std::lock_guard lock(mutex_);
    expect_ = expect;
    answer_.reset();
    // Oldest first, up to the first that fits. With A, B and C kept and B fitting, A counts as a
    // stray, B is the answer and C stays for the next Continue.
    while (!sinceAnswer_.empty()) {
        const ReplyRecord reply = sinceAnswer_.front();
        sinceAnswer_.pop_front();
        if (Fits(expect, reply)) {
            answer_ = reply;
            armed_ = false;
            return;
        }
        ++strays_;
    }
    armed_ = true;
}

bool ExchangeSlot::Offer(const ReplyRecord& reply) {
    std::lock_guard lock(mutex_);
    if (armed_ && Fits(expect_, reply)) {
        answer_ = reply;
        armed_ = false;
        return true;
    }
    // Kept only after an answer and while there is room; otherwise the reply is a stray. The
    // result is false even for a kept reply, as it answers nothing yet.
    if (!armed_ && answer_ && sinceAnswer_.size() < kKeptAfterAnswer) {
        sinceAnswer_.push_back(reply);  // may still be wanted by Continue
        return false;
    }
    ++strays_;
    return false;
}

std::optional<ReplyRecord> ExchangeSlot::Answer() const {
    std::lock_guard lock(mutex_);
    return answer_;
}

uint64_t ExchangeSlot::strays() const {
    std::lock_guard lock(mutex_);
    return strays_;
}

}  // namespace rqt60
