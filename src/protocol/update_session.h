// State shared by the window, the reply listener and the one worker.
//
// Protection: busy, listening, replyStatus, statusCount, unitNumber and readBackCount are atomic.
// The other reply fields (deviceFamily, deviceMember, readBack) are written by the listener before
// it sets replyEvent and read by the worker only after its wait on replyEvent succeeded; the
// event's mutex orders those accesses. unitNumber is written by the worker and read by the
// listener for its acknowledgements; readBackCount is reset by the worker while a late reply
// may still be recorded. sendBuffer belongs to the worker.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "protocol/auto_reset_event.h"

namespace rqt60 {

// Values a recorded reply leaves in replyStatus; any other value is a device status byte.
namespace ReplyStatus {
inline constexpr int32_t kSuccess = 0;
inline constexpr int32_t kReadBackDamaged = 1;
inline constexpr int32_t kNotInUpdateMode = 11;
// Neither comes from the device: its data bytes stay below 128.
inline constexpr int32_t kMidiSystemGone = 254;  // the MIDI system went away; ends the run
inline constexpr int32_t kClosing = 255;
}  // namespace ReplyStatus

inline constexpr size_t kReadBackSize = 5'824'512;
inline constexpr size_t kSendBufferSize = 65'536;

struct UpdateSession {
    std::atomic<int32_t> replyStatus{0};
    // How many replies have recorded a status: the listener counts each one after it has
    // written replyStatus and before it sets replyEvent. A wake-up that leaves it unchanged (a
    // ReadDataReply that is not read data) carried no status of its own.
    std::atomic<uint32_t> statusCount{0};
    AutoResetEvent replyEvent;
    std::atomic<int32_t> busy{0};
    std::atomic<int32_t> listening{0};

    int32_t deviceFamily = 0;
    int32_t deviceMember = 0;
    std::atomic<uint8_t> unitNumber{0};

    std::unique_ptr<std::array<uint8_t, kReadBackSize>> readBack =
        std::make_unique<std::array<uint8_t, kReadBackSize>>();
    std::atomic<int32_t> readBackCount{0};

    std::array<uint8_t, kSendBufferSize> sendBuffer{};

    // Set once the MIDI system has gone away: every later request ends at once, until the host
    // opens its ports again on a live system (HostLink::OpenDevicePorts clears it).
    std::atomic<bool> midiSystemGone{false};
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
    session.statusCount.fetch_add(1);
    session.replyEvent.Set();
}

}  // namespace rqt60
