// The device's counterpart as pure logic: one host message in, the device's replies out.
// No threads, no sleeping; whoever hosts it decides when replies are delivered, including the
// replies a fault plan holds back. Not thread-safe: the host serialises calls.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <string_view>
#include <vector>

#include "device/fault_plan.h"
#include "device/rqt60_profile.h"
#include "protocol/device_status.h"
#include "protocol/messages.h"

namespace rqt60 {

struct DeviceConfig {
    uint32_t family = static_cast<uint32_t>(kRqt60Profile.family);
    uint32_t member = static_cast<uint32_t>(kRqt60Profile.member);
    bool refuseUpdateMode = false;
    // Erase and write requests are refused with status 11 outside update mode.
    bool requireUpdateMode = true;
    // Reads of fewer bytes than minReadLength or more than maxReadLength are not answered at all,
    // or, with refuseOtherReads, answered with status kOutOfRange. maxReadLength 0: no read is
    // answered. What every device must answer is a read of 4 bytes; min and max 4 are a device
    // that does only that.
    uint32_t minReadLength = 1;
    uint32_t maxReadLength = kMaxBlockLength;  // all a read's length field can carry
    bool refuseOtherReads = false;
    // Update mode, erases and writes answered with a DoneReply where a status 0 would be.
    bool doneReplies = false;
};

struct LoggedRequest {
    RequestKind kind;
    uint32_t address = 0;
    uint32_t length = 0;
};

class DeviceModel {
  public:
    using Message = std::vector<uint8_t>;
    // The log keeps the latest requests only (a whole update is about 2100); a simulator that
    // runs for days must not grow without end. The counts cover every request.
    static constexpr size_t kLogLimit = size_t{1} << 16;

    // A device of the profile's model (the RQT-60 unless told): its flash is the profile's
    // regions, erased. It answers with the identity in `config`, which is the RQT-60's unless
    // set; Of() gives the profile's own.
    explicit DeviceModel(DeviceConfig config = {}, const DeviceProfile& device = kRqt60Profile);
    static DeviceModel Of(const DeviceProfile& device);

    // The replies to one host message, in order. Replies a fault holds back are kept for
    // TakeLateReplies.
    std::vector<Message> HandleMessage(std::span<const uint8_t> message);
    std::vector<Message> TakeLateReplies();
    bool HasLateReplies() const { return !late_.empty(); }

    void SetFaultPlan(FaultPlan plan);
    DeviceConfig& config() { return config_; }

    std::span<const uint8_t> flash() const { return flash_; }
    // The profile's region starting at `start`; empty for none.
    std::span<const uint8_t> Region(uint32_t start) const;
    void SetStamp(uint32_t regionStart, std::string_view stamp);  // 4 characters, in its trailer
    void EraseRange(uint32_t address, uint32_t length);
    void Fill(uint32_t address, std::span<const uint8_t> bytes);

    bool inUpdateMode() const { return inUpdateMode_; }
    int finishCount() const { return finishCount_; }
    int acksReceived() const { return acksReceived_; }
    int identityRepliesReceived() const { return identityRepliesReceived_; }
    const std::deque<LoggedRequest>& log() const { return log_; }  // the latest kLogLimit
    int CountRequests(RequestKind kind) const;  // all of them, also those the log let go

  private:
    void Record(RequestKind kind, std::span<const uint8_t> m);  // the log and the counts
    void Answer(RequestKind kind, std::span<const uint8_t> m, std::vector<Message>& out);
    void AnswerWrite(std::span<const uint8_t> m, std::vector<Message>& out);
    void AnswerErase(std::span<const uint8_t> m, std::vector<Message>& out);
    void AnswerRead(std::span<const uint8_t> m, std::vector<Message>& out);
    static Message Result(uint8_t status);
    Message Success() const;  // status 0, or a DoneReply
    bool InRange(uint32_t address, uint32_t length) const;

    DeviceConfig config_;
    DeviceProfile device_;
    std::vector<uint8_t> flash_;
    bool inUpdateMode_ = false;
    int finishCount_ = 0;
    int acksReceived_ = 0;
    int identityRepliesReceived_ = 0;
    std::deque<LoggedRequest> log_;
    std::array<int, static_cast<size_t>(RequestKind::Unknown) + 1> counts_{};

    FaultInjector faults_;
    std::vector<Message> late_;
};

}  // namespace rqt60
