#include "protocol/exchange_slot.h"

namespace rqt60 {

uint8_t KindOf(const ReplyRecord& r) {
    switch (r.kind) {
        case ReplyKind::Result:
            return r.status == 0 ? Accept::kResultSuccess : Accept::kResultFailure;
        case ReplyKind::Done:
            return Accept::kDone;
        case ReplyKind::Identity:
            return Accept::kIdentity;
        case ReplyKind::ReadData:
            return Accept::kReadData;
        case ReplyKind::ReadDamaged:
            return Accept::kReadDamaged;
    }
    return 0;
}

bool Fits(const Expectation& e, const ReplyRecord& r) {
    if ((e.accept & KindOf(r)) == 0) return false;
    switch (r.kind) {
        case ReplyKind::ReadData:
            return r.dataLength == e.readLength;
        case ReplyKind::ReadDamaged:
            return r.dataLength < 0 || r.dataLength == e.readLength;
        default:
            return true;
    }
}

void ExchangeSlot::Begin(const Expectation& expect) {
    std::lock_guard lock(mutex_);
    for (const ReplyRecord& kept : sinceAnswer_) Judge(kept);
    sinceAnswer_.clear();
    priorKinds_ = owed_ > 0 ? owedKinds_ : 0;
    expect_ = expect;
    sends_ = 0;
    armed_ = false;
    answer_.reset();
}

bool ExchangeSlot::NeedsFence() const {
    std::lock_guard lock(mutex_);
    return (priorKinds_ & expect_.accept) != 0;
}

void ExchangeSlot::Arm() {
    std::lock_guard lock(mutex_);
    armed_ = true;
    answer_.reset();
    ++sends_;
    ++owed_;
    owedKinds_ |= expect_.Brings();
}

void ExchangeSlot::Unsent() {
    std::lock_guard lock(mutex_);
    if (sends_ > 0) --sends_;
    if (owed_ > 0) --owed_;
}

void ExchangeSlot::ForgetOwed() {
    std::lock_guard lock(mutex_);
    owed_ = 0;
    owedKinds_ = 0;
}

void ExchangeSlot::Continue(const Expectation& expect) {
    std::lock_guard lock(mutex_);
    expect_ = Expectation{expect.accept, expect.readLength, expect_.Brings()};
    answer_.reset();
    while (!sinceAnswer_.empty()) {
        const ReplyRecord reply = sinceAnswer_.front();
        sinceAnswer_.pop_front();
        if (Fits(expect_, reply)) {
            answer_ = reply;
            armed_ = false;
            return;
        }
        Judge(reply);
    }
    armed_ = true;
}

bool ExchangeSlot::Offer(const ReplyRecord& reply) {
    std::lock_guard lock(mutex_);
    if (armed_ && Fits(expect_, reply)) {
        answer_ = reply;
        armed_ = false;
        // The device answers in order: every reply owed to an earlier send of an earlier request
        // has come or is lost. This request's other sends may each still bring one, and a reply
        // that may be a repeat leaves its own answer on the way.
        owed_ = sends_ - 1 + (reply.maybeRepeat ? 1 : 0);
        owedKinds_ = owed_ > 0 ? expect_.Brings() : 0;
        priorKinds_ = 0;
        return true;
    }
    if (!armed_ && answer_ && sinceAnswer_.size() < kKeptAfterAnswer) {
        sinceAnswer_.push_back(reply);  // may still be wanted by Continue; judged at Begin
        return false;
    }
    Judge(reply);
    return false;
}

void ExchangeSlot::Judge(const ReplyRecord& reply) {
    ++strays_;
    const uint8_t kind = KindOf(reply);
    if (owed_ > 0 && (owedKinds_ & kind) != 0) {
        if (--owed_ == 0) owedKinds_ = 0;
        return;
    }
    ++surplus_;
    // A copy of the reply just before it tells nothing new: whichever of the two a read took,
    // it took those bytes.
    if ((kind & (Accept::kReadData | Accept::kReadDamaged)) != 0 && !reply.maybeRepeat)
        ++readSurplus_;
}

std::optional<ReplyRecord> ExchangeSlot::Answer() const {
    std::lock_guard lock(mutex_);
    return answer_;
}

uint64_t ExchangeSlot::strays() const {
    std::lock_guard lock(mutex_);
    return strays_;
}

uint64_t ExchangeSlot::surplus() const {
    std::lock_guard lock(mutex_);
    return surplus_;
}

uint64_t ExchangeSlot::readSurplus() const {
    std::lock_guard lock(mutex_);
    return readSurplus_;
}

}  // namespace rqt60
