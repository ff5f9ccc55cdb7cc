#include "midi/jack/jack_process_side.h"

#include <jack/midiport.h>

namespace rqt60 {

int JackProcessSide::Callback(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<JackProcessSide*>(arg);
    // A graph change shows in our view of it from some cycle on; a wait for one looks each time.
    self->parts_.graph.CycleRan();
    self->ReceiveInput(frames);
    self->WriteOutput(frames);
    return 0;
}

void JackProcessSide::ReceiveInput(jack_nframes_t frames) {
    void* buffer = jack_port_get_buffer(parts_.handles.in, frames);
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    cycles_.Watch(jack_last_frame_time(parts_.handles.client), frames, buffer, count);
    if (!parts_.delivery.receiving()) {
        assembler_->Reset();
        return;
    }
    // JACK mixes every connection's events into one buffer and says nothing of where each came
    // from: while anything but the source is connected, the period's input cannot be trusted.
    if (count > 0 && onlyFromSource_ && !parts_.source.OnlySourceConnected()) {
        foreignInputDropped_.fetch_add(1, std::memory_order_relaxed);
        assembler_->Reset();
        return;
    }
    for (jack_nframes_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0) continue;
        assembler_->Feed({event.buffer, event.size}, [this](std::span<const uint8_t> message) {
            parts_.delivery.Put(message);
        });
    }
}

void JackProcessSide::WriteOutput(jack_nframes_t frames) {
    void* buffer = jack_port_get_buffer(parts_.handles.out, frames);
    jack_midi_clear_buffer(buffer);
    parts_.slot.WriteInto(buffer);
    parts_.outbox.WriteInto(buffer);
    cycles_.NoteOutput(jack_midi_get_event_count(buffer) > 0);
}

}  // namespace rqt60
