/*
 * Assembles SysEx messages byte by byte and hands them to the MIDI port. Builders write into the
 * caller's buffer without checking its size and return the message length. The request senders
 * build in session.sendBuffer, which they share, so one request must be sent before the next is
 * built. They all end in SendSysEx, which turns the port's 1 into 0 and anything else into -1.
 */
#include "protocol/messages.h"

#include <algorithm>

#include "protocol/codec.h"
#include "protocol/update_session.h"

namespace rqt60 {

size_t BuildWriteRequest(uint8_t* out, const uint8_t* data, uint32_t address, uint32_t n) {
    const uint8_t header[] = {kSysExStart, kManufacturerId, 0x00, 0x00, Function::kWrite};
    std::copy(std::begin(header), std::end(header), out);
    Encode7x5(address, out + 5);
    Encode7x2(n, out + 10);
    // The packed length places all that follows: if Pack7 returns 8, the checksum takes bytes 20
    // to 24, the end byte is 25 and the size is 26.
    const size_t packed = Pack7(out + 12, data, n);
    // The checksum covers the data before packing, not the 7-bit bytes on the wire.
    Encode7x5(BlockCrc(data, n), out + 12 + packed);
    out[17 + packed] = kSysExEnd;
    return 18 + packed;
}

size_t BuildEraseRequest(uint8_t* out, uint8_t unit, uint32_t address, uint32_t length) {
    // Clearing first leaves byte 2, which no later line sets, at zero.
    std::fill(out, out + kEraseRequestSize, 0x00);
    out[0] = kSysExStart;
    out[1] = kManufacturerId;
    out[3] = unit;
    out[4] = Function::kErase;
    Encode7x5(address, out + 5);
    Encode7x5(length, out + 10);
    out[15] = kSysExEnd;
    return kEraseRequestSize;
}

size_t BuildReadRequest(uint8_t* out, uint32_t address, uint32_t length) {
    std::fill(out, out + kReadRequestSize, 0x00);
    out[0] = kSysExStart;
    out[1] = kManufacturerId;
    out[4] = Function::kRead;
    out[5] = kReadSubFunction;
    // The sub-function at byte 5 shifts address and length one byte further than in an
    // EraseRequest.
    Encode7x5(address, out + 6);
    Encode7x5(length, out + 11);
    out[16] = kSysExEnd;
    return kReadRequestSize;
}

int SendSysEx(SysExSink& out, const uint8_t* bytes, int32_t length) {
    if (bytes == nullptr || length <= 0) return -1;
    return out.SendLongMessage({bytes, static_cast<size_t>(length)}) == 1 ? 0 : -1;
}

// ReplyListener answers through this so that it never waits on the port; 0 means only that the
// message is on its way.
int PostSysEx(SysExSink& out, const uint8_t* bytes, int32_t length) {
    if (bytes == nullptr || length <= 0) return -1;
    return out.PostLongMessage({bytes, static_cast<size_t>(length)}) == 1 ? 0 : -1;
}

int SendWriteRequest(UpdateSession& session, SysExSink& out, const uint8_t* data, uint32_t address,
                     int32_t n) {
    // The upper limit also keeps the message within sendBuffer, whose size is kMaxMessageSize.
    if (n < 1 || static_cast<uint32_t>(n) > kMaxBlockLength) return -1;
    uint8_t* buffer = session.sendBuffer.data();
    const size_t size = BuildWriteRequest(buffer, data, address, static_cast<uint32_t>(n));
    return SendSysEx(out, buffer, static_cast<int32_t>(size));
}

int SendEraseRequest(UpdateSession& session, SysExSink& out, uint8_t unit, uint32_t address,
                     uint32_t length) {
    uint8_t* buffer = session.sendBuffer.data();
    const size_t size = BuildEraseRequest(buffer, unit, address, length);
    return SendSysEx(out, buffer, static_cast<int32_t>(size));
}

int SendReadRequest(UpdateSession& session, SysExSink& out, uint32_t address, uint32_t length) {
    uint8_t* buffer = session.sendBuffer.data();
    const size_t size = BuildReadRequest(buffer, address, length);
    return SendSysEx(out, buffer, static_cast<int32_t>(size));
}

int SendFixedRequest(UpdateSession& session, SysExSink& out, std::span<const uint8_t> request) {
    // Checked before the copy, which would otherwise run past sendBuffer; an empty request passes
    // here and gets its -1 from SendSysEx.
    if (request.size() > session.sendBuffer.size()) return -1;
    std::copy(request.begin(), request.end(), session.sendBuffer.begin());
    return SendSysEx(out, session.sendBuffer.data(), static_cast<int32_t>(request.size()));
}

size_t BuildResultReply(uint8_t* out, uint8_t status) {
    // A SysEx data byte must stay below 0x80, so bit 7 is dropped: status 0x85 goes out as 0x05.
    const uint8_t reply[] = {kSysExStart, kManufacturerId,   0x00,
                             0x00,        Function::kResult, static_cast<uint8_t>(status & 0x7F),
                             kSysExEnd};
    std::copy(std::begin(reply), std::end(reply), out);
    return sizeof reply;
}

size_t BuildDeviceIdentityReply(uint8_t* out, uint32_t family, uint32_t member) {
    // The constant reply serves as template; only bytes 6 to 9 are replaced, two each for family
    // and member.
    std::copy(kIdentityReply.begin(), kIdentityReply.end(), out);
    Encode7x2(family, out + 6);
    Encode7x2(member, out + 8);
    return kIdentityReply.size();
}

size_t BuildReadDataReply(uint8_t* out, const uint8_t* data, uint32_t d) {
    const uint8_t header[] = {kSysExStart,     kManufacturerId,  0x00, 0x00, Function::kRead,
                              kReadDataMarker, kReadSubFunction, 0x00, 0x00};
    std::copy(std::begin(header), std::end(header), out);
    Encode7x2(d, out + 9);
    const size_t packed = Pack7(out + 11, data, d);
    // ReplyListener unpacks the data before it compares this checksum, so it is taken over the
    // unpacked bytes here too.
    Encode7x5(BlockCrc(data, d), out + 11 + packed);
    out[16 + packed] = kSysExEnd;
    return 17 + packed;
}

}  // namespace rqt60
