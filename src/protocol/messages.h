// The SysEx message set: host requests, the device's replies, and their builders.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/codec.h"
#include "protocol/sysex_ports.h"

namespace rqt60 {

struct UpdateSession;

inline constexpr uint8_t kSysExStart = 0xF0;
inline constexpr uint8_t kSysExEnd = 0xF7;
inline constexpr uint8_t kManufacturerId = 0x52;
inline constexpr uint8_t kUniversalNonRealTime = 0x7E;
inline constexpr uint8_t kGeneralInformation = 0x06;
inline constexpr uint8_t kIdentityRequestSubId = 0x01;
inline constexpr uint8_t kIdentityReplySubId = 0x02;

// Function byte at offset 4 of every manufacturer message.
namespace Function {
inline constexpr uint8_t kResult = 0x00;       // host AckMessage / device ResultReply
inline constexpr uint8_t kEnterUpdate = 0x01;  // host EnterUpdateRequest / device AckRequest
inline constexpr uint8_t kWrite = 0x02;        // host WriteRequest / device DoneReply
inline constexpr uint8_t kFinish = 0x04;       // host FinishRequest / device AckRequest
inline constexpr uint8_t kAckRequest = 0x05;   // device AckRequest only
inline constexpr uint8_t kErase = 0x0A;
inline constexpr uint8_t kRead = 0x60;
}  // namespace Function

inline constexpr uint8_t kReadSubFunction = 0x30;
inline constexpr uint8_t kReadDataMarker = 0x04;  // byte 5 of a ReadDataReply

// The system's own answers and fixed requests.
inline constexpr std::array<uint8_t, 6> kIdentityRequest{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
inline constexpr std::array<uint8_t, 15> kIdentityReply{
    0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x00, 0x00, 0x00, 0x00, 0x31, 0x30, 0x30, 0x30, 0xF7};
inline constexpr std::array<uint8_t, 7> kAckMessage{0xF0, 0x52, 0x00, 0x00, 0x00, 0x00, 0xF7};
inline constexpr std::array<uint8_t, 6> kEnterUpdateRequest{0xF0, 0x52, 0x00, 0x00, 0x01, 0xF7};
inline constexpr std::array<uint8_t, 6> kFinishRequest{0xF0, 0x52, 0x00, 0x00, 0x04, 0xF7};

inline constexpr size_t kEraseRequestSize = 16;
inline constexpr size_t kReadRequestSize = 17;
inline constexpr uint32_t kMaxBlockLength = kMax7x2;  // what the 2x7 length field can carry

// Size of a WriteRequest for n data bytes, and of a ReadDataReply carrying d bytes.
constexpr size_t WriteRequestSize(size_t n) {
    return 18 + PackedLength(n);
}
constexpr size_t ReadDataReplySize(size_t d) {
    return 17 + PackedLength(d);
}

// The longest message either end builds, and what the MIDI layer carries whole (its assembler,
// a JACK event): the longest WriteRequest and ReadDataReply fit, with room to spare.
inline constexpr size_t kMaxMessageSize = 65'536;
static_assert(kMaxMessageSize >= WriteRequestSize(kMaxBlockLength) &&
              kMaxMessageSize >= ReadDataReplySize(kMaxBlockLength));

// Assemble into out (which must be large enough) and return the message length.
size_t BuildWriteRequest(uint8_t* out, const uint8_t* data, uint32_t address, uint32_t n);
size_t BuildEraseRequest(uint8_t* out, uint8_t unit, uint32_t address, uint32_t length);
size_t BuildReadRequest(uint8_t* out, uint32_t address, uint32_t length);

// Assemble in session.sendBuffer and send with SendSysEx: 0 sent, -1 not sent.
// A WriteRequest needs 1 <= n <= kMaxBlockLength; any other n sends nothing and returns -1.
int SendWriteRequest(UpdateSession& session, SysExSink& out, const uint8_t* data, uint32_t address,
                     int32_t n);
int SendEraseRequest(UpdateSession& session, SysExSink& out, uint8_t unit, uint32_t address,
                     uint32_t length);
int SendReadRequest(UpdateSession& session, SysExSink& out, uint32_t address, uint32_t length);
// Copies a constant request (EnterUpdateRequest, FinishRequest) into sendBuffer and sends it.
int SendFixedRequest(UpdateSession& session, SysExSink& out, std::span<const uint8_t> request);

// Sends one complete message: 0 when sent, -1 when not (empty, or the port refused it).
// The caller's bytes may be reused as soon as it returns.
int SendSysEx(SysExSink& out, const uint8_t* bytes, int32_t length);
// The same without waiting for the MIDI system to take it (SysExSink::PostLongMessage).
int PostSysEx(SysExSink& out, const uint8_t* bytes, int32_t length);

// Device-side messages, for the device model and tests.
size_t BuildResultReply(uint8_t* out, uint8_t status);  // 7 bytes
inline constexpr std::array<uint8_t, 6> kDoneReply{0xF0, 0x52, 0x00, 0x00, Function::kWrite, 0xF7};
size_t BuildDeviceIdentityReply(uint8_t* out, uint32_t family, uint32_t member);  // 15 bytes
size_t BuildReadDataReply(uint8_t* out, const uint8_t* data, uint32_t d);

}  // namespace rqt60
