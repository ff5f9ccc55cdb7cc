// Fault injection for the device model: a plan of rules, each matching some host messages, and
// what the rules that match one message do to its answer. The model consults them at each step
// of its answer; its own handling of a request knows nothing of faults.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "device/request_kind.h"

namespace rqt60 {

enum class ReadCorruption {
    BadChecksum,       // one checksum byte changed
    WrongSubFunction,  // byte 6 is 0x31
    NotData,           // byte 5 is 0x05
    Truncated,         // the length field promises more bytes than the message holds
};

struct FaultRule {
    enum class Action {
        Drop,    // the request is carried out, its reply is lost
        Status,  // answer `status` instead; the request is not carried out
        // Answer status 0 without carrying the request out: what a lost request looks like when
        // an earlier acknowledgement is delivered twice in its place.
        AckWithoutDoing,
        StatusThenAnswer,      // `repeat` replies with `status`, then carry out and answer
        Late,                  // the reply is held until the host releases it
        CorruptRead,           // a ReadDataReply damaged as `corruption` says
        AckRequestFirst,       // an AckRequest (function `ackFunction`) before the reply
        IdentityRequestFirst,  // a device Identity Request before the reply
        MessageFirst,          // `message` before the reply, as if another sender had sent it
        Duplicate,             // every reply delivered twice, as a missed JACK cycle can
    };
    Action action = Action::Drop;
    RequestKind on = RequestKind::Any;
    int skip = 0;   // matching messages let through before the rule applies
    int count = 1;  // matching messages it applies to after that; negative: all of them
    uint8_t status = 1;
    int repeat = 1;
    ReadCorruption corruption = ReadCorruption::BadChecksum;
    uint8_t ackFunction = 0x05;
    std::vector<uint8_t> message{};  // for MessageFirst
};

struct FaultPlan {
    std::vector<FaultRule> rules;
    double dropShare = 0.0;  // share of replies lost at random, 0..1
    uint32_t seed = 1;       // makes the random losses repeatable
};

// The rules that apply to one host message.
class ActiveFaults {
  public:
    using Message = std::vector<uint8_t>;

    // Messages the device sends before its answer, as if unasked (an Identity Request, an
    // AckRequest, another sender's message).
    std::vector<Message> Unsolicited() const;
    // The status answered instead of carrying the request out; nothing: carry it out.
    std::optional<uint8_t> StandInStatus() const;
    // Status replies sent before carrying the request out and answering it.
    std::vector<uint8_t> StatusesFirst() const;
    // Damages a ReadDataReply as a CorruptRead rule says.
    void Damage(Message& reply) const;

  private:
    friend class FaultInjector;
    const FaultRule* Find(FaultRule::Action action) const;

    std::vector<const FaultRule*> rules_;
};

// A plan as it runs: which of its rules each message meets, and the random losses.
class FaultInjector {
  public:
    void SetPlan(FaultPlan plan);
    // The rules that apply to a message of this kind; each rule counts the messages it matches.
    ActiveFaults Match(RequestKind kind);
    // Duplicates, losses and delays of the answers in `out` (those after its first
    // `unsolicited` messages, which always go out): held-back answers move to `late`.
    void Deliver(const ActiveFaults& faults, std::vector<ActiveFaults::Message>& out,
                 size_t unsolicited, std::vector<ActiveFaults::Message>& late);

  private:
    FaultPlan plan_;
    std::vector<int> seen_;  // matching messages per rule so far
    std::mt19937 random_{plan_.seed};
};

}  // namespace rqt60
