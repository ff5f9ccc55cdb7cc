#include "midi/jack/jack_cycle_watch.h"

#include <jack/midiport.h>

namespace rqt60 {

// A cycle that does not start where the one before ended was missed; input exactly like the
// cycle before's (every event, its time and its bytes) is what a writer that missed its cycle
// leaves in its buffer, read again. The device answers each request once; but a request we wrote
// in the cycle before can be answered in this one with the very bytes and time of the answer
// before it (a round trip of one period), so only input repeated over a cycle in which we wrote
// nothing counts. A true repeat costs at most a read-back.
void JackCycleWatch::Watch(jack_nframes_t start, jack_nframes_t frames, void* inputBuffer,
                           jack_nframes_t events) {
    const bool consecutive = cycleSeen_ && start == lastCycleStart_ + frames;
    if (cycleSeen_ && !consecutive) missedCycles_.fetch_add(1, std::memory_order_relaxed);
    cycleSeen_ = true;
    lastCycleStart_ = start;

    uint64_t hash = 0;
    if (events > 0) {
        hash = 1469598103934665603ull;  // FNV-1a
        const auto mix = [&hash](uint64_t v) { hash = (hash ^ v) * 1099511628211ull; };
        for (jack_nframes_t i = 0; i < events; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, inputBuffer, i) != 0) continue;
            mix(event.time);
            mix(event.size);
            for (size_t b = 0; b < event.size; ++b) mix(event.buffer[b]);
        }
        if (hash == 0) hash = 1;
    }
    if (consecutive && hash != 0 && hash == lastInputHash_ && !wroteOutput_)
        repeatedInput_.fetch_add(1, std::memory_order_relaxed);
    lastInputHash_ = hash;
}

}  // namespace rqt60
