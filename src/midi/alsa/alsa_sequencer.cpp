#include "midi/alsa/alsa_sequencer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "midi/alsa/alsa_error_handler.h"

namespace rqt60 {
namespace {

// The largest input pool the kernel grants a client, in cells of one event (28 bytes) each; a
// 256-byte piece takes 11. The default (200) would hold less than 5 KiB of a message.
constexpr int kInputPoolCells = 2000;
constexpr size_t kCellBytes = 28;
// alsa-lib reads whole events into this buffer: it must take the largest event the pool can hold,
// or one such event would stay at the head of our input for good.
constexpr size_t kInputBufferBytes = 64 * 1024;
static_assert(kInputBufferBytes >= kInputPoolCells * kCellBytes);
// The kernel drops everything queued for a user-space client when one more event does not fit
// its pool, and tells the sender nothing it can wait on. Our pools hold about 46 KiB of pieces;
// a longer message needs the receiver to read while it arrives, so a sender pauses after each
// 16 KiB to let it.
constexpr size_t kPiecesBeforePause = 64;
constexpr std::chrono::milliseconds kPieceBurstPause{1};

}  // namespace

std::unique_ptr<AlsaSequencer> AlsaSequencer::Open(Options options, std::string* error) {
    InstallAlsaErrorHandler();
    snd_seq_t* seq = nullptr;
    const int r = snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
    if (r < 0) {
        if (error)
            *error = std::string("ALSA: cannot open the sequencer (") + snd_strerror(r) + ")";
        return nullptr;
    }
    std::unique_ptr<AlsaSequencer> self(new AlsaSequencer(seq, std::move(options)));
    if (self->stopFd_ < 0) {
        if (error) *error = "ALSA: cannot make an eventfd";
        return nullptr;
    }
    snd_seq_set_client_name(seq, self->options_.clientName.c_str());
    self->client_ = snd_seq_client_id(seq);
    // Best effort: a kernel that grants less still works for the device's short messages.
    snd_seq_set_client_pool_input(seq, kInputPoolCells);
    snd_seq_set_input_buffer_size(seq, kInputBufferBytes);
    return self;
}

AlsaSequencer::AlsaSequencer(snd_seq_t* seq, Options options)
    : seq_(seq), options_(std::move(options)), stopFd_(::eventfd(0, EFD_CLOEXEC)) {}

AlsaSequencer::~AlsaSequencer() {
    if (reader_.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(stopFd_, &one, sizeof one);
        reader_.join();
    }
    if (stopFd_ >= 0) ::close(stopFd_);
    snd_seq_close(seq_);
}

bool AlsaSequencer::Start(std::string* error) {
    try {
        reader_ = std::thread([this] { ReadLoop(); });
    } catch (const std::system_error&) {
        if (error) *error = "ALSA: cannot start the input thread";
        return false;
    }
    return true;
}

int AlsaSequencer::CreatePort(const std::string& name, unsigned capabilities, unsigned type,
                              std::string* error) {
    std::lock_guard lock(mutex_);
    const int port = snd_seq_create_simple_port(seq_, name.c_str(), capabilities, type);
    if (port < 0 && error)
        *error = "ALSA: cannot create the port \"" + name + "\" (" + snd_strerror(port) + ")";
    return port;
}

void AlsaSequencer::DeletePort(int port) {
    std::lock_guard lock(mutex_);
    snd_seq_delete_simple_port(seq_, port);  // its connections go with it
}

int AlsaSequencer::SendSysEx(int port, std::span<const uint8_t> message, std::string* error) {
    size_t pieces = 0;
    for (size_t at = 0; at < message.size(); at += kSysExPiece) {
        if (pieces > 0 && pieces % kPiecesBeforePause == 0)
            std::this_thread::sleep_for(kPieceBurstPause);
        const size_t length = std::min(kSysExPiece, message.size() - at);
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        snd_seq_ev_set_source(&event, static_cast<unsigned char>(port));
        snd_seq_ev_set_subs(&event);
        snd_seq_ev_set_direct(&event);
        // alsa-lib copies the bytes; it only takes them as non-const.
        snd_seq_ev_set_sysex(&event, static_cast<unsigned>(length),
                             const_cast<uint8_t*>(message.data() + at));
        int r;
        {
            std::lock_guard lock(mutex_);
            r = snd_seq_event_output_direct(seq_, &event);
        }
        if (r < 0) {
            // A kernel port whose buffer is full (ENOMEM), a receiver whose pool is (EAGAIN).
            if (error) {
                *error = std::string("ALSA: the sequencer refused ") +
                         (at == 0 ? "the message" : "part of the message") + " (" +
                         snd_strerror(r) + ")";
            }
            return r;
        }
        ++pieces;
    }
    return 0;
}

uint64_t AlsaSequencer::EventsLost() {
    snd_seq_client_info_t* info;
    snd_seq_client_info_alloca(&info);
    std::lock_guard lock(mutex_);
    if (snd_seq_get_client_info(seq_, info) < 0) return 0;
    return static_cast<uint64_t>(snd_seq_client_info_get_event_lost(info));
}

void AlsaSequencer::ReadLoop() {
    const int count = snd_seq_poll_descriptors_count(seq_, POLLIN);
    std::vector<pollfd> fds(static_cast<size_t>(std::max(count, 0)) + 1);
    snd_seq_poll_descriptors(seq_, fds.data(), static_cast<unsigned>(count), POLLIN);
    fds.back() = {stopFd_, POLLIN, 0};
    for (;;) {
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
        if (fds.back().revents & POLLIN) return;
        for (;;) {
            snd_seq_event_t* event = nullptr;
            const int r = snd_seq_event_input(seq_, &event);
            if (r == -ENOSPC) {
                // The kernel has emptied our input: whatever was half received is lost.
                overflows_.fetch_add(1, std::memory_order_relaxed);
                if (options_.onOverflow) options_.onOverflow();
                continue;
            }
            if (r < 0 || event == nullptr) break;  // -EAGAIN: nothing more for now
            if (options_.onEvent) options_.onEvent(*event);
        }
    }
}

}  // namespace rqt60
