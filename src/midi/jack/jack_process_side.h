// What JACK's process thread runs each period, for one client of ours: the input's events joined
// into SysEx messages and handed to the delivery's inbox (none while the input hears a stranger),
// the evidence of missed and repeated cycles, then the send slot's message and the posted ones
// written into the output. It never locks, allocates or logs.
//
// Threads: the process thread only, but for the counter (atomic, read by any).
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "midi/jack/jack_client_handles.h"
#include "midi/jack/jack_cycle_watch.h"
#include "midi/jack/jack_delivery.h"
#include "midi/jack/jack_graph_waits.h"
#include "midi/jack/jack_input_source.h"
#include "midi/jack/jack_outbox.h"
#include "midi/jack/jack_send_slot.h"
#include "midi/sysex_assembler.h"

namespace rqt60 {

class JackProcessSide {
  public:
    struct Parts {
        const JackClientHandles& handles;
        JackGraphWaits& graph;
        JackInputSource& source;
        JackDelivery& delivery;
        JackSendSlot& slot;
        JackOutbox& outbox;
    };
    // onlyFromSource: see JackClient::Options.
    JackProcessSide(Parts parts, bool onlyFromSource)
        : parts_(parts),
          onlyFromSource_(onlyFromSource),
          assembler_(std::make_unique<SysExAssembler>()) {}

    // For jack_set_process_callback, with this as its argument.
    static int Callback(jack_nframes_t frames, void* side);

    const JackCycleWatch& cycles() const { return cycles_; }
    // Periods of input dropped while a stranger was connected.
    uint64_t foreignInputDropped() const {
        return foreignInputDropped_.load(std::memory_order_relaxed);
    }

  private:
    void ReceiveInput(jack_nframes_t frames);
    void WriteOutput(jack_nframes_t frames);

    const Parts parts_;
    const bool onlyFromSource_;
    const std::unique_ptr<SysExAssembler> assembler_;
    JackCycleWatch cycles_;
    std::atomic<uint64_t> foreignInputDropped_{0};
};

}  // namespace rqt60
