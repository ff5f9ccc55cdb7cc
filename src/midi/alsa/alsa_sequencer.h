// One client of the ALSA sequencer, opened without blocking, with a reader thread of its own for
// every event sent to it. The host's system (AlsaMidiSystem) and a simulated device's ports
// (AlsaDevicePorts) each own one.
//
// SysEx travels as events of at most kSysExPiece bytes, as the kernel's own MIDI ports send it:
// one event must fit whole in the receiver's input pool (at most 2000 cells of 28 bytes), and a
// longer message is cut into pieces the receiver joins by their source.
//
// Threads: the reader thread runs snd_seq_event_input alone and calls the event handler; every
// other use of the handle (ports, connections, listings, sends) takes mutex_. The two never
// share alsa-lib's buffers: input has its own, a send its own.
#pragma once

#include <alsa/asoundlib.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "midi/alsa/alsa_port_directory.h"

namespace rqt60 {

class AlsaSequencer {
  public:
    // Bytes of a SysEx message carried by one event.
    static constexpr size_t kSysExPiece = 256;

    struct Options {
        std::string clientName;
        // Every event sent to the client's ports, on the reader thread. Set once, at the open.
        std::function<void(const snd_seq_event_t&)> onEvent;
        // The kernel dropped everything queued for us because our input pool was full (the
        // reader was too slow for what arrived), on the reader thread before the next event.
        std::function<void()> onOverflow;
    };

    // nullptr when the sequencer cannot be opened; the reason in *error. Prints nothing.
    static std::unique_ptr<AlsaSequencer> Open(Options options, std::string* error);
    // Stops and joins the reader, then closes the client (its ports and connections go with it).
    ~AlsaSequencer();
    AlsaSequencer(const AlsaSequencer&) = delete;
    AlsaSequencer& operator=(const AlsaSequencer&) = delete;

    // Starts the reader; events sent before are read then. Once per client.
    bool Start(std::string* error);

    int client() const { return client_; }
    const std::string& clientName() const { return options_.clientName; }

    // A port of ours; its number, or -1 with the reason in *error.
    int CreatePort(const std::string& name, unsigned capabilities, unsigned type,
                   std::string* error);
    void DeletePort(int port);

    // The sequencer's handle for a call that is not a send and not reading, with mutex_ held.
    template <typename F>
    auto WithHandle(F&& f) {
        std::lock_guard lock(mutex_);
        return f(seq_);
    }

    // Sends one SysEx message from our port `port` to its subscribers, in pieces: 0 once the
    // sequencer has taken all of them, else the negative error code of the piece it refused,
    // with the reason in *error. The caller keeps messages on one port from interleaving.
    int SendSysEx(int port, std::span<const uint8_t> message, std::string* error);

    // Times the kernel dropped our queued input for want of room, since the open.
    uint64_t inputOverflows() const { return overflows_.load(std::memory_order_relaxed); }
    // Events the sequencer counted as lost for this client (its event_lost), since the open.
    uint64_t EventsLost();

  private:
    AlsaSequencer(snd_seq_t* seq, Options options);
    void ReadLoop();

    snd_seq_t* const seq_;
    const Options options_;
    int client_ = -1;
    std::mutex mutex_;  // serialises every use of seq_ but the reader's
    int stopFd_ = -1;   // an eventfd: the reader stops when it is readable
    std::atomic<uint64_t> overflows_{0};
    std::thread reader_;
};

}  // namespace rqt60
