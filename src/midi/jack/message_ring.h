// Whole messages through a jack_ringbuffer_t, each as its length (uint32_t) and then its bytes.
// One writer and one reader; no locks and no allocation, so the process callback may take
// either side.
#pragma once

#include <jack/ringbuffer.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace rqt60::message_ring {

struct FreeRing {
    void operator()(jack_ringbuffer_t* ring) const { jack_ringbuffer_free(ring); }
};
using Ring = std::unique_ptr<jack_ringbuffer_t, FreeRing>;

// A ring of `size` bytes, locked into memory so the process thread never waits for a page of
// it; nullptr when out of memory.
inline Ring Create(size_t size) {
    Ring ring(jack_ringbuffer_create(size));
    if (ring) jack_ringbuffer_mlock(ring.get());
    return ring;
}

// Writes the whole message, or nothing when it does not fit (false).
inline bool Write(jack_ringbuffer_t* ring, std::span<const uint8_t> message) {
    const uint32_t size = static_cast<uint32_t>(message.size());
    if (jack_ringbuffer_write_space(ring) < sizeof size + size) return false;
    jack_ringbuffer_write(ring, reinterpret_cast<const char*>(&size), sizeof size);
    jack_ringbuffer_write(ring, reinterpret_cast<const char*>(message.data()), size);
    return true;
}

// The length of the message at the head, once it has arrived whole.
inline std::optional<uint32_t> Peek(jack_ringbuffer_t* ring) {
    uint32_t size = 0;
    if (jack_ringbuffer_read_space(ring) < sizeof size) return std::nullopt;
    jack_ringbuffer_peek(ring, reinterpret_cast<char*>(&size), sizeof size);
    if (jack_ringbuffer_read_space(ring) < sizeof size + size) return std::nullopt;
    return size;
}

// Takes the head message, of the `size` Peek gave, into `to` (room for `size` bytes).
inline void Read(jack_ringbuffer_t* ring, uint32_t size, uint8_t* to) {
    jack_ringbuffer_read_advance(ring, sizeof size);
    jack_ringbuffer_read(ring, reinterpret_cast<char*>(to), size);
}

// Drops the head message, of the `size` Peek gave.
inline void Skip(jack_ringbuffer_t* ring, uint32_t size) {
    jack_ringbuffer_read_advance(ring, sizeof size + size);
}

}  // namespace rqt60::message_ring
