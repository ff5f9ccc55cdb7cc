#include "device/device_model.h"

#include <algorithm>
#include <optional>

#include "protocol/codec.h"
#include "protocol/messages.h"

namespace rqt60 {

DeviceModel::DeviceModel(DeviceConfig config, const DeviceProfile& device)
    : config_(config), device_(device), flash_(device.FlashSize(), 0xFF) {}

DeviceModel DeviceModel::Of(const DeviceProfile& device) {
    DeviceConfig config;
    config.family = static_cast<uint32_t>(device.family);
    config.member = static_cast<uint32_t>(device.member);
    return DeviceModel(config, device);
}

void DeviceModel::SetFaultPlan(FaultPlan plan) {
    faults_.SetPlan(std::move(plan));
}

std::span<const uint8_t> DeviceModel::Region(uint32_t start) const {
    const FlashRegion* region = device_.RegionAt(start);
    if (region == nullptr) return {};
    return std::span<const uint8_t>(flash_).subspan(start, region->size);
}

// A stamp shorter than four characters leaves the remaining bytes as they were.
void DeviceModel::SetStamp(uint32_t regionStart, std::string_view stamp) {
    const FlashRegion* region = device_.RegionAt(regionStart);
    if (region == nullptr) return;
    const uint32_t at = StampAddressIn(*region);
    for (size_t i = 0; i < static_cast<size_t>(kStampLength) && i < stamp.size(); ++i)
        flash_[at + i] = static_cast<uint8_t>(stamp[i]);
}

void DeviceModel::EraseRange(uint32_t address, uint32_t length) {
    if (InRange(address, length)) std::fill_n(flash_.begin() + address, length, 0xFF);
}

// Sets the bytes outright, unlike a write request, which can only clear bits: there 0x3C over 0xF0
// leaves 0x30. A range that does not fit is dropped whole, not cut short.
void DeviceModel::Fill(uint32_t address, std::span<const uint8_t> bytes) {
    if (InRange(address, static_cast<uint32_t>(bytes.size())))
        std::copy(bytes.begin(), bytes.end(), flash_.begin() + address);
}

int DeviceModel::CountRequests(RequestKind kind) const {
    return counts_[static_cast<size_t>(kind)];
}

// Subtracting instead of adding keeps a huge address from wrapping: 0xFFFFFFFF + 2 would be 1 in
// 32 bits. With 0xC0000 bytes of flash, address 0xBFFFF takes length 1 but not 2. Length 0 passes
// even at the very end, so the requests test for it themselves.
bool DeviceModel::InRange(uint32_t address, uint32_t length) const {
    return address <= flash_.size() && length <= flash_.size() - address;
}

DeviceModel::Message DeviceModel::Result(uint8_t status) {
    Message reply(7);
    BuildResultReply(reply.data(), status);
    return reply;
}

DeviceModel::Message DeviceModel::Success() const {
    if (config_.doneReplies) return Message(kDoneReply.begin(), kDoneReply.end());
    return Result(DeviceStatus::kOk);
}

std::vector<DeviceModel::Message> DeviceModel::TakeLateReplies() {
    std::vector<Message> released;
    // The swap empties late_, so a held reply is handed over once.
    released.swap(late_);
    return released;
}

// Runs before the request is checked or a fault applied, so malformed and refused requests are
// logged and counted too. The size tests cover just the bytes decoded here; a shorter message is
// logged with address and length 0.
void DeviceModel::Record(RequestKind kind, std::span<const uint8_t> m) {
    LoggedRequest entry{kind};
    if (kind == RequestKind::Write && m.size() >= 12) {
        entry.address = Decode7x5(m.data() + 5);
        entry.length = Decode7x2(m.data() + 10);
    } else if (kind == RequestKind::Erase && m.size() >= 15) {
        entry.address = Decode7x5(m.data() + 5);
        entry.length = Decode7x5(m.data() + 10);
    } else if (kind == RequestKind::Read && m.size() >= 16) {
        entry.address = Decode7x5(m.data() + 6);
        entry.length = Decode7x5(m.data() + 11);
    }
    if (log_.size() == kLogLimit) log_.pop_front();
    log_.push_back(entry);
    ++counts_[static_cast<size_t>(kind)];
    if (kind == RequestKind::Ack) ++acksReceived_;
    if (kind == RequestKind::IdentityReply) ++identityRepliesReceived_;
}

std::vector<DeviceModel::Message> DeviceModel::HandleMessage(std::span<const uint8_t> m) {
    const RequestKind kind = ClassifyHostMessage(m);
    Record(kind, m);
    const ActiveFaults faults = faults_.Match(kind);
    std::vector<Message> out = faults.Unsolicited();
    // Taken before a reply is added: the messages before this index come from the fault plan, not
    // from the request.
    const size_t unsolicited = out.size();
    if (const std::optional<uint8_t> status = faults.StandInStatus()) {
        out.push_back(Result(*status));
    } else {
        for (const uint8_t first : faults.StatusesFirst()) out.push_back(Result(first));
        Answer(kind, m, out);
        if (kind == RequestKind::Read && !out.empty()) faults.Damage(out.back());
    }
    faults_.Deliver(faults, out, unsolicited, late_);
    return out;
}

void DeviceModel::Answer(RequestKind kind, std::span<const uint8_t> m, std::vector<Message>& out) {
    switch (kind) {
        case RequestKind::Identity: {
            Message reply(kIdentityReply.size());
            BuildDeviceIdentityReply(reply.data(), config_.family, config_.member);
            out.push_back(std::move(reply));
            return;
        }
        case RequestKind::EnterUpdate:
            // A refusal does not end an update mode entered earlier.
            if (config_.refuseUpdateMode) {
                out.push_back(Result(DeviceStatus::kNotInUpdateMode));
            } else {
                inUpdateMode_ = true;
                out.push_back(Success());
            }
            return;
        case RequestKind::Finish:
            inUpdateMode_ = false;
            ++finishCount_;
            return;  // nothing is awaited
        case RequestKind::Write:
            AnswerWrite(m, out);
            return;
        case RequestKind::Erase:
            AnswerErase(m, out);
            return;
        case RequestKind::Read:
            AnswerRead(m, out);
            return;
        default:
            return;  // the host's own answers and anything unknown get no reply
    }
}

// The checks run in the order size, checksum, range, update mode, so a request wrong in several
// ways gets the status of the first. The flash is untouched until all have passed.
void DeviceModel::AnswerWrite(std::span<const uint8_t> m, std::vector<Message>& out) {
    // The length field ends at byte 11, so a shorter message cannot be decoded.
    if (m.size() < 12) return out.push_back(Result(DeviceStatus::kBadLength));
    const uint32_t address = Decode7x5(m.data() + 5);
    const uint32_t n = Decode7x2(m.data() + 10);
    const size_t packed = PackedLength(n);
    if (n == 0 || m.size() != WriteRequestSize(n) || m.back() != kSysExEnd)
        return out.push_back(Result(DeviceStatus::kBadLength));
    std::vector<uint8_t> data(n);
    Unpack7(data.data(), m.data() + 12, packed);
    // The checksum covers the unpacked bytes, and its five bytes follow the packed ones.
    if (BlockCrc(data.data(), n) != Decode7x5(m.data() + 12 + packed))
        return out.push_back(Result(DeviceStatus::kBadChecksum));
    if (!InRange(address, n)) return out.push_back(Result(DeviceStatus::kOutOfRange));
    if (config_.requireUpdateMode && !inUpdateMode_)
        return out.push_back(Result(DeviceStatus::kNotInUpdateMode));
    // Programming flash can only clear bits; a block written over unerased flash shows it.
    for (uint32_t i = 0; i < n; ++i) flash_[address + i] &= data[i];
    out.push_back(Success());
}

void DeviceModel::AnswerErase(std::span<const uint8_t> m, std::vector<Message>& out) {
    if (m.size() != kEraseRequestSize) return out.push_back(Result(DeviceStatus::kBadLength));
    const uint32_t address = Decode7x5(m.data() + 5);
    const uint32_t length = Decode7x5(m.data() + 10);
    if (length == 0 || !InRange(address, length))
        return out.push_back(Result(DeviceStatus::kOutOfRange));
    if (config_.requireUpdateMode && !inUpdateMode_)
        return out.push_back(Result(DeviceStatus::kNotInUpdateMode));
    EraseRange(address, length);
    out.push_back(Success());
}

// Unlike writes and erases, reads are answered outside update mode too.
void DeviceModel::AnswerRead(std::span<const uint8_t> m, std::vector<Message>& out) {
    if (m.size() != kReadRequestSize) return out.push_back(Result(DeviceStatus::kBadLength));
    const uint32_t address = Decode7x5(m.data() + 6);
    const uint32_t length = Decode7x5(m.data() + 11);
    // The configured limits come first: under the default minimum of 1 a read of 0 bytes gets no
    // reply at all, and it reaches the length test below only when the minimum is 0.
    if (length > config_.maxReadLength || length < config_.minReadLength) {
        if (config_.refuseOtherReads) out.push_back(Result(DeviceStatus::kOutOfRange));
        return;
    }
    if (length == 0 || length > kMaxBlockLength || ReadDataReplySize(length) > 8192 ||
        !InRange(address, length))
        return out.push_back(Result(DeviceStatus::kOutOfRange));
    Message reply(ReadDataReplySize(length));
    BuildReadDataReply(reply.data(), flash_.data() + address, length);
    out.push_back(std::move(reply));
}

}  // namespace rqt60
