/*
 * Works out which rules of a plan meet a host message and applies their effects. Match counts the
 * message and returns the rules in force; the caller asks those for messages to send first, a
 * status to give instead and damage to a read reply, then hands the finished list to Deliver.
 * ActiveFaults points into the injector's plan, so it must not be used after the next SetPlan.
 */
#include "device/fault_plan.h"

#include "protocol/messages.h"

namespace rqt60 {

// When several active rules share an action, the first in plan order wins.
const FaultRule* ActiveFaults::Find(FaultRule::Action action) const {
    for (const FaultRule* r : rules_)
        if (r->action == action) return r;
    return nullptr;
}

std::vector<ActiveFaults::Message> ActiveFaults::Unsolicited() const {
    std::vector<Message> out;
    if (Find(FaultRule::Action::IdentityRequestFirst) != nullptr)
        out.emplace_back(kIdentityRequest.begin(), kIdentityRequest.end());
    if (const FaultRule* r = Find(FaultRule::Action::AckRequestFirst); r != nullptr)
        out.push_back({kSysExStart, kManufacturerId, 0x00, 0x00, r->ackFunction, kSysExEnd});
    if (const FaultRule* r = Find(FaultRule::Action::MessageFirst); r != nullptr)
        if (!r->message.empty()) out.push_back(r->message);
    return out;
}

std::optional<uint8_t> ActiveFaults::StandInStatus() const {
    if (const FaultRule* r = Find(FaultRule::Action::Status); r != nullptr) return r->status;
    if (Find(FaultRule::Action::AckWithoutDoing) != nullptr) return uint8_t{0};
    return std::nullopt;
}

std::vector<uint8_t> ActiveFaults::StatusesFirst() const {
    const FaultRule* r = Find(FaultRule::Action::StatusThenAnswer);
    // A negative repeat must stop here: cast to size_t it would ask for a huge vector.
    if (r == nullptr || r->repeat <= 0) return {};
    return std::vector<uint8_t>(static_cast<size_t>(r->repeat), r->status);
}

void ActiveFaults::Damage(Message& reply) const {
    const FaultRule* r = Find(FaultRule::Action::CorruptRead);
    if (r == nullptr || reply.size() <= 16) return;
    switch (r->corruption) {
        case ReadCorruption::BadChecksum:
            reply[reply.size() - 6] ^= 0x01;
            break;
        case ReadCorruption::WrongSubFunction:
            reply[6] = 0x31;
            break;
        case ReadCorruption::NotData:
            reply[5] = 0x05;
            break;
        case ReadCorruption::Truncated:
            reply.resize(reply.size() - 3);
            break;
    }
}

void FaultInjector::SetPlan(FaultPlan plan) {
    plan_ = std::move(plan);
    seen_.assign(plan_.rules.size(), 0);
    random_.seed(plan_.seed);
}

ActiveFaults FaultInjector::Match(RequestKind kind) {
    ActiveFaults active;
    for (size_t i = 0; i < plan_.rules.size(); ++i) {
        const FaultRule& rule = plan_.rules[i];
        if (rule.on != RequestKind::Any && rule.on != kind) continue;
        // Every message of a matching kind is counted, whether the rule applies or not. With skip
        // 2 and count 1, n = 0 and 1 pass, n = 2 applies and n = 3 is past the limit.
        const int n = seen_[i]++;
        if (n >= rule.skip && (rule.count < 0 || n < rule.skip + rule.count))
            active.rules_.push_back(&rule);
    }
    return active;
}

void FaultInjector::Deliver(const ActiveFaults& faults, std::vector<ActiveFaults::Message>& out,
                            size_t unsolicited, std::vector<ActiveFaults::Message>& late) {
    // Copies follow the whole first set, so answers A, B become A, B, A, B. Duplicating before the
    // loss test means a drop or delay takes both copies.
    if (faults.Find(FaultRule::Action::Duplicate) != nullptr) {
        const size_t answers = out.size() - unsolicited;
        for (size_t i = 0; i < answers; ++i) {
            ActiveFaults::Message again = out[unsolicited + i];
            out.push_back(std::move(again));
        }
    }
    // Losses and delays touch the answers, never the unsolicited requests before them.
    const bool dropped =
        faults.Find(FaultRule::Action::Drop) != nullptr ||
        (plan_.dropShare > 0 && random_() < plan_.dropShare * static_cast<double>(random_.max()));
    // A loss wins over Late, and one random draw settles all the answers to a message.
    if (dropped) {
        out.resize(unsolicited);
    } else if (faults.Find(FaultRule::Action::Late) != nullptr) {
        late.insert(late.end(), out.begin() + static_cast<std::ptrdiff_t>(unsolicited), out.end());
        out.resize(unsolicited);
    }
}

}  // namespace rqt60
