// State shared by the window, the reply listener and the one worker.
//
// Protection: busy, listening, replyStatus, deviceFamily, deviceMember, unitNumber, closing,
// midiSystemGone, deviceGone and inputLosses are atomic. A worker takes a reply only through
// `exchange` (its own mutex), which the listener offers every reply after recording it; a read
// answer carries its bytes with it. unitNumber is written by the worker and read by the listener
// for its acknowledgements; deviceFamily and deviceMember are cleared by the worker before each
// IdentityRequest. sendBuffer belongs to the worker.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "protocol/auto_reset_event.h"
#include "protocol/device_status.h"
#include "protocol/exchange_slot.h"
#include "protocol/messages.h"

namespace rqt60 {

// Values a recorded reply leaves in replyStatus; any other value is a device status byte
// (device_status.h), passed on.
namespace ReplyStatus {
inline constexpr int32_t kSuccess = DeviceStatus::kOk;
inline constexpr int32_t kReadBackDamaged = DeviceStatus::kReadBackDamaged;
inline constexpr int32_t kNotInUpdateMode = DeviceStatus::kNotInUpdateMode;
// A status byte of 0x80 or more: not a MIDI data byte, so nothing the device may send (a MIDI
// system that passes SysEx bytes unchecked lets one through). Recorded as this failure, never
// as the byte itself, which could pass for one of the program's own values below.
inline constexpr int32_t kNotADataByte = 128;
// Neither comes from the device.
inline constexpr int32_t kMidiSystemGone = 254;  // the MIDI system went away; ends the run
inline constexpr int32_t kClosing = 255;
}  // namespace ReplyStatus

inline constexpr size_t kSendBufferSize = kMaxMessageSize;

struct UpdateSession {
    std::atomic<int32_t> replyStatus{0};
    AutoResetEvent replyEvent;
    // The reply a waiting request takes (see exchange_slot.h).
    ExchangeSlot exchange;
    std::atomic<int32_t> busy{0};
    std::atomic<int32_t> listening{0};

    std::atomic<int32_t> deviceFamily{0};
    std::atomic<int32_t> deviceMember{0};
    std::atomic<uint8_t> unitNumber{0};

    std::array<uint8_t, kSendBufferSize> sendBuffer{};

    // Set by the close before it wakes a waiting worker: the worker ends without a message.
    std::atomic<bool> closing{false};
    // Set once the MIDI system has gone away: every later request ends at once, until the host
    // opens its ports again on a live system (DeviceLink::OpenPortsToDevice clears it).
    std::atomic<bool> midiSystemGone{false};
    // Set once a port of the device's connections has gone away (unplugged): every later request
    // ends at once, until the host opens its ports again (DeviceLink::OpenPortsToDevice clears it).
    std::atomic<bool> deviceGone{false};
    // Counts the times the input reported messages lost on their way to the listener (an
    // overflow, a full queue): a request waiting then asks again rather than wait out its limit.
    std::atomic<uint64_t> inputLosses{0};
};

// What the host does when its MIDI system goes away (connected with MidiSystem::SetGoneHandler):
// a waiting worker wakes to kMidiSystemGone at once instead of waiting out its limit, and every
// later request finds it too. A close (255) stays as it is. Any thread.
inline void RecordMidiSystemGone(UpdateSession& session) {
    session.midiSystemGone = true;
    int32_t status = session.replyStatus.load();
    while (status != ReplyStatus::kClosing &&
           !session.replyStatus.compare_exchange_weak(status, ReplyStatus::kMidiSystemGone)) {
    }
    session.replyEvent.Set();
}

// The input lost messages (connected with CMidiInPort::SetLossHandler): a waiting request asks
// again at once. Any thread.
inline void RecordInputLoss(UpdateSession& session) {
    session.inputLosses.fetch_add(1);
    session.replyEvent.Set();
}

// The same when the device's port goes away (connected with MidiSystem::SetPeerGoneHandler). Any
// thread.
inline void RecordDeviceGone(UpdateSession& session) {
    session.deviceGone = true;
    session.replyEvent.Set();
}

}  // namespace rqt60
