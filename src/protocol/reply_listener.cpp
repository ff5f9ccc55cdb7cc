#include "protocol/reply_listener.h"

#include <algorithm>

#include "protocol/codec.h"
#include "protocol/messages.h"
#include "protocol/thread_priority.h"

namespace rqt60 {

void ReplyListener::DrainReplies() {
    // What the wait returns only says that something arrived: the arrival handler may have taken
    // it meanwhile.
    while (in_.WaitForMessage() != nullptr) DrainQueued();
}

void ReplyListener::DrainQueued() {
    std::lock_guard lock(drainMutex_);
    while (const SysExMessage* message = in_.Head()) {
        InterpretReply(*message);  // stays at the head while it is interpreted
        in_.RemoveHead();
    }
}

// The listener's own answers are posted, never sent with a wait: a send that waits for the MIDI
// system (a JACK period) would hold the device's replies behind each answer, and a flood of
// requests for answers would stall every reply.
//
// Every rule reads only offsets it has checked against the message's size first; a message
// too short for its rule is dropped with no effect (except a truncated ReadDataReply).
//
// Each reply is recorded in the session, then offered to the request waiting in the exchange
// slot, then replyEvent is set: a worker that wakes finds its answer, or waits on.
void ReplyListener::InterpretReply(const SysExMessage& m) {
    const size_t size = m.size();
    if (size < 2 || m[0] != kSysExStart) return;

    if (m[1] == kManufacturerId) {
        if (size < 5) return;
        switch (m[4]) {
            case Function::kResult: {
                if (size < 6) return;
                const int32_t status = m[5] < 0x80 ? m[5] : ReplyStatus::kNotADataByte;
                Record(m, {.kind = ReplyKind::Result, .status = status});
                return;
            }
            case Function::kEnterUpdate:
            case Function::kFinish:
            case Function::kAckRequest:
                SendAckMessage();
                return;
            case Function::kWrite:  // DoneReply
                Record(m, {.kind = ReplyKind::Done, .status = ReplyStatus::kSuccess});
                return;
            case Function::kRead:
                InterpretReadData(m);
                return;
            default:
                return;
        }
    }

    if (m[1] == kUniversalNonRealTime) {
        if (size < 5 || m[3] != kGeneralInformation) return;
        if (m[4] == kIdentityRequestSubId) {
            PostSysEx(out_, kIdentityReply.data(), static_cast<int32_t>(kIdentityReply.size()));
        } else if (m[4] == kIdentityReplySubId) {
            if (size < 10) return;
            const int32_t family = m[6] + 128 * m[7];
            const int32_t member = m[8] + 128 * m[9];
            session_.deviceFamily = family;
            session_.deviceMember = member;
            Record(m, {.kind = ReplyKind::Identity,
                       .status = ReplyStatus::kSuccess,
                       .family = family,
                       .member = member});
        }
    }
}

void ReplyListener::InterpretReadData(const SysExMessage& m) {
    if (m.size() < 6) return;
    if (m[5] != kReadDataMarker) {  // not a data reply: wakes the worker, records nothing
        session_.replyEvent.Set();
        return;
    }
    // Too short to hold its length field: damaged, and the worker is told at once.
    if (m.size() < 11 || m[6] != kReadSubFunction) {
        const int32_t length = m.size() >= 11 ? static_cast<int32_t>(Decode7x2(m.data() + 9)) : -1;
        Record(m, {.kind = ReplyKind::ReadDamaged,
                   .status = ReplyStatus::kReadBackDamaged,
                   .dataLength = length});
        return;
    }
    const uint32_t d = Decode7x2(m.data() + 9);
    const size_t packed = PackedLength(d);
    const bool truncated = m.size() < 16 + packed;  // promises more than it holds
    const ReplyRecord damaged{.kind = ReplyKind::ReadDamaged,
                              .status = ReplyStatus::kReadBackDamaged,
                              .dataLength = static_cast<int32_t>(d)};
    if (truncated) return Record(m, damaged);
    // Its own copy: no later reply can change what a worker took.
    std::vector<uint8_t> data(d);
    Unpack7(data.data(), m.data() + 11, packed);
    if (BlockCrc(data.data(), d) != Decode7x5(m.data() + 11 + packed)) return Record(m, damaged);
    const std::span<const uint8_t> bytes(m.data(), m.size());
    const bool sameAsLast = std::ranges::equal(bytes, lastReply_);
    Record(m, {.kind = ReplyKind::ReadData,
               .status = ReplyStatus::kSuccess,
               .dataLength = static_cast<int32_t>(d),
               .data = std::move(data),
               .maybeRepeat = sameAsLast});
}

void ReplyListener::Record(const SysExMessage& m, const ReplyRecord& reply) {
    lastReply_.assign(m.data(), m.data() + m.size());
    session_.replyStatus = reply.status;
    session_.exchange.Offer(reply);
    session_.replyEvent.Set();
}

void ReplyListener::SendAckMessage() {
    std::copy(kAckMessage.begin(), kAckMessage.end(), ackBuffer_.begin());
    ackBuffer_[3] = session_.unitNumber.load();
    PostSysEx(out_, ackBuffer_.data(), static_cast<int32_t>(ackBuffer_.size()));
}

int ListenerThreadProc(ReplyListener& listener, UpdateSession& session) {
    RaiseThreadPriority();  // above the workers, best effort
    while (session.listening != 0) listener.DrainReplies();
    return 0;
}

void ListenerThread::Start() {
    if (thread_.joinable()) return;
    session_.listening = 1;
    thread_ = std::thread([this] { ListenerThreadProc(listener_, session_); });
}

void ListenerThread::Stop() {
    session_.listening = 0;
    in_.Wake();
    if (thread_.joinable()) thread_.join();
}

}  // namespace rqt60
