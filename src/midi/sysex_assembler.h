// Joins MIDI events into whole SysEx messages, for the backends that carry MIDI as events (the
// ALSA sequencer, JACK). Another client (or a bridge from a hardware port) may split one SysEx
// message over several events; realtime bytes may sit inside it. No allocation, no locks: JACK
// runs it on its process thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/messages.h"

namespace rqt60 {

class SysExAssembler {
  public:
    // Longest message held whole; a longer one is handed on in pieces of this size, in order.
    static constexpr size_t kCapacity = kMaxMessageSize;

    // Feeds the bytes of one event; calls emit(std::span<const uint8_t>) for each message
    // completed. Bytes outside a SysEx message (channel messages) are not ours and are skipped.
    template <typename Emit>
    void Feed(std::span<const uint8_t> bytes, Emit&& emit) {
        for (const uint8_t b : bytes) {
            if (b >= 0xF8) continue;  // realtime bytes may interleave anywhere
            if (b == 0xF0) {
                Flush(emit);
                buffer_[0] = b;
                length_ = 1;
                inMessage_ = true;
                continue;
            }
            if (!inMessage_) continue;
            if ((b & 0x80) != 0 && b != 0xF7) {
                // Another status byte ends the message unfinished: pass on what arrived.
                Flush(emit);
                inMessage_ = false;
                continue;
            }
            buffer_[length_++] = b;
            if (b == 0xF7) {
                Flush(emit);
                inMessage_ = false;
            } else if (length_ == kCapacity) {
                Flush(emit);
            }
        }
    }

    void Reset() {
        length_ = 0;
        inMessage_ = false;
    }

  private:
    template <typename Emit>
    void Flush(Emit& emit) {
        if (length_ > 0) emit(std::span<const uint8_t>(buffer_.data(), length_));
        length_ = 0;
    }

    std::array<uint8_t, kCapacity> buffer_{};
    size_t length_ = 0;       // bytes of the message in progress held in buffer_
    bool inMessage_ = false;  // between F0 and its end
};

}  // namespace rqt60
