#include "midi/jack/jack_outbox.h"

#include <jack/midiport.h>

#include <optional>

namespace rqt60 {
namespace {

// Posted answers are a few bytes each; this holds hundreds of them, a stalled graph's worth.
constexpr size_t kOutboxSize = 1 << 14;

}  // namespace

bool JackOutbox::Allocate() {
    ring_ = message_ring::Create(kOutboxSize);
    return ring_ != nullptr;
}

int JackOutbox::Post(std::span<const uint8_t> message) {
    if (message.empty() || !alive_.load(std::memory_order_acquire)) return 0;
    std::lock_guard lock(postMutex_);
    if (!message_ring::Write(ring_.get(), message)) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    return 1;
}

void JackOutbox::WriteInto(void* buffer) {
    while (const std::optional<uint32_t> size = message_ring::Peek(ring_.get())) {
        jack_midi_data_t* event = jack_midi_event_reserve(buffer, 0, *size);
        if (event == nullptr) {
            // No room left in this period: the next one takes it, unless it can never fit.
            if (jack_midi_get_event_count(buffer) > 0) return;
            message_ring::Skip(ring_.get(), *size);
            dropped_.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        message_ring::Read(ring_.get(), *size, event);
    }
}

}  // namespace rqt60
