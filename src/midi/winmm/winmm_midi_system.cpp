#include "midi/winmm/winmm_midi_system.h"

#include <windows.h>
#include <mmsystem.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>

#include "midi/sysex_assembler.h"

namespace rqt60 {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Input buffers kept with the driver. A device's longest reply (a read of 3456 bytes) is under
// 4 KiB; more buffers than one let a message that spans them, and one that follows at once,
// arrive whole.
constexpr size_t kInputBuffers = 16;
constexpr size_t kInputBufferSize = 8192;
// A send is done when the driver has played the message out: on a cable at 3125 bytes a second,
// at once on a virtual port. The bound allows the cable's time twice over, and a second more.
constexpr milliseconds kSendBase{1000};
constexpr double kSendMsPerByte = 2.0 * 1000.0 / 3125.0;
// What the driver gets to give the buffers back when a port closes.
constexpr milliseconds kCloseLimit{1000};

template <typename Caps, typename GetCaps>
std::vector<std::string> PortNames(UINT count, GetCaps getCaps) {
    std::vector<std::string> names;
    for (UINT i = 0; i < count; ++i) {
        Caps caps{};
        // A port whose capabilities cannot be read still has its place: an empty name.
        if (getCaps(i, &caps) != MMSYSERR_NOERROR) caps.szPname[0] = '\0';
        caps.szPname[sizeof caps.szPname - 1] = '\0';
        names.emplace_back(caps.szPname);
    }
    return names;
}

std::vector<std::string> InputNames() {
    return PortNames<MIDIINCAPSA>(::midiInGetNumDevs(), [](UINT i, MIDIINCAPSA* caps) {
        return ::midiInGetDevCapsA(i, caps, sizeof *caps);
    });
}

std::vector<std::string> OutputNames() {
    return PortNames<MIDIOUTCAPSA>(::midiOutGetNumDevs(), [](UINT i, MIDIOUTCAPSA* caps) {
        return ::midiOutGetDevCapsA(i, caps, sizeof *caps);
    });
}

// The driver says the device is not there (unplugged, its driver gone).
bool DeviceGoneResult(MMRESULT r) {
    return r == MIDIERR_NODEVICE || r == MMSYSERR_NODRIVER || r == MMSYSERR_BADDEVICEID;
}

// What one input port shares between the owner, our thread, the driver's callback and a close
// still running on the closer: alive as long as any of them has it.
struct InputState {
    WinMmMidiSystem* system = nullptr;
    std::string name;
    SysExCallback onMessage;
    HMIDIIN handle = nullptr;
    struct Buffer {
        MIDIHDR header{};
        std::array<char, kInputBufferSize> bytes{};
    };
    std::array<Buffer, kInputBuffers> buffers{};
    std::unique_ptr<SysExAssembler> assembler = std::make_unique<SysExAssembler>();

    std::mutex callbackMutex;  // held while onMessage runs; guards muted
    bool muted = false;        // the connection has gone: nothing is delivered any more
    std::mutex mutex;          // guards done, withDriver, closing, stopping, and wakes `changed`
    std::condition_variable changed;
    std::deque<MIDIHDR*> done;  // given back by the driver, not yet taken by our thread
    size_t withDriver = 0;      // buffers queued with the driver
    bool closing = false;       // no buffer goes back to the driver
    bool closed = false;        // the driver has told us the port is closed (MIM_CLOSE)
    bool stopping = false;      // our thread ends
    std::thread thread;

    // The driver's thread: only hands the buffer over.
    static void CALLBACK OnDriver(HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                  DWORD_PTR) {
        auto* self = reinterpret_cast<InputState*>(instance);
        switch (message) {
            case MIM_LONGDATA:
            case MIM_LONGERROR: {
                auto* header = reinterpret_cast<MIDIHDR*>(param1);
                if (message == MIM_LONGERROR) header->dwUser = 1;  // damaged: counted, not read
                std::lock_guard lock(self->mutex);
                self->done.push_back(header);
                --self->withDriver;
                self->changed.notify_all();
                return;
            }
            case MIM_CLOSE: {
                bool expected;
                {
                    std::lock_guard lock(self->mutex);
                    expected = self->closing;
                    self->closed = true;
                    self->changed.notify_all();
                }
                if (!expected) self->system->PeerGone(self->name);
                return;
            }
            default:
                return;  // short messages, open: not ours
        }
    }

    // Our thread: joins what the buffers bring, delivers it, and queues the buffers again.
    void Run() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stopping || !done.empty(); });
            if (stopping) return;
            MIDIHDR* header = done.front();
            done.pop_front();
            const bool damaged = header->dwUser != 0;
            const size_t recorded = header->dwBytesRecorded;
            const bool keep = !closing;
            const bool ranDry = keep && withDriver == 0;
            lock.unlock();
            if (damaged) {
                assembler->Reset();
                system->InputLost("a long message arrived damaged");
            } else if (recorded > 0) {
                std::lock_guard delivering(callbackMutex);
                if (!muted)
                    assembler->Feed({reinterpret_cast<const uint8_t*>(header->lpData), recorded},
                                    [this](std::span<const uint8_t> m) { onMessage(m); });
            }
            // Every buffer was with us: whatever came meanwhile had nowhere to go.
            if (ranDry && recorded > 0) system->InputLost("the input had no buffer left");
            header->dwUser = 0;
            header->dwBytesRecorded = 0;
            lock.lock();
            if (keep && !closing &&
                ::midiInAddBuffer(handle, header, sizeof *header) == MMSYSERR_NOERROR)
                ++withDriver;
        }
    }

    // The closer's thread: stops the port, takes every buffer back (bounded), and closes.
    void Close() {
        {
            std::lock_guard lock(mutex);
            closing = true;
        }
        ::midiInStop(handle);
        ::midiInReset(handle);  // gives every buffer back
        {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, kCloseLimit, [this] { return withDriver == 0; });
        }
        for (Buffer& b : buffers) ::midiInUnprepareHeader(handle, &b.header, sizeof b.header);
        // Some drivers (Wine's) tell of the close from a thread of their own after midiInClose
        // has returned: this state, which that notice touches, stays until it has come.
        const bool closes = ::midiInClose(handle) == MMSYSERR_NOERROR;
        {
            std::unique_lock lock(mutex);
            if (closes) changed.wait_for(lock, kCloseLimit, [this] { return closed; });
            stopping = true;
        }
        changed.notify_all();
        if (thread.joinable()) thread.join();
    }
};

class WinMmInput final : public MidiInputConnection {
  public:
    explicit WinMmInput(std::shared_ptr<InputState> state) : state_(std::move(state)) {}
    ~WinMmInput() override {
        // Nothing is delivered from here on, also when the close below outlives its bound.
        {
            std::lock_guard lock(state_->callbackMutex);
            state_->muted = true;
        }
        // Bounded whatever the driver does; the close goes on with the state it shares.
        auto state = state_;
        state_->system->closer().Run([state] { state->Close(); }, kCloseLimit * 2);
    }

  private:
    std::shared_ptr<InputState> state_;
};

// What one output port shares between its senders and a close still running.
struct OutputState {
    WinMmMidiSystem* system = nullptr;
    std::string name;
    HMIDIOUT handle = nullptr;
    HANDLE doneEvent = nullptr;  // set by the driver when a header is done
    std::mutex sendMutex;        // one message at a time: the header and buffer are shared
    MIDIHDR header{};
    std::vector<char> buffer;
    std::atomic<bool> cancelled{false};

    ~OutputState() {
        if (doneEvent != nullptr) ::CloseHandle(doneEvent);
    }

    int Send(std::span<const uint8_t> message, std::string* error) {
        auto fail = [&](std::string reason) {
            if (error) *error = std::move(reason);
            return 0;
        };
        if (message.empty()) return fail("empty message");
        std::lock_guard lock(sendMutex);
        if (cancelled.load()) return fail("the port was closed");
        buffer.assign(message.begin(), message.end());
        header = MIDIHDR{};
        header.lpData = buffer.data();
        header.dwBufferLength = static_cast<DWORD>(buffer.size());
        ::ResetEvent(doneEvent);
        MMRESULT r = ::midiOutPrepareHeader(handle, &header, sizeof header);
        if (r == MMSYSERR_NOERROR) r = ::midiOutLongMsg(handle, &header, sizeof header);
        if (r != MMSYSERR_NOERROR) {
            ::midiOutUnprepareHeader(handle, &header, sizeof header);
            if (DeviceGoneResult(r)) system->PeerGone(name);
            return fail("WinMM: " + WinMmErrorText(r, false) + " for " + name);
        }
        const auto limit =
            kSendBase + milliseconds(static_cast<int64_t>(kSendMsPerByte * message.size()));
        const auto deadline = Clock::now() + limit;
        while ((header.dwFlags & MHDR_DONE) == 0 && !cancelled.load()) {
            const auto left =
                std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) break;
            ::WaitForSingleObject(doneEvent, static_cast<DWORD>(left));
        }
        const bool done = (header.dwFlags & MHDR_DONE) != 0;
        if (!done) {
            // The driver gives the buffer back before it may go.
            ::midiOutReset(handle);
            for (int i = 0; i < 100 && (header.dwFlags & MHDR_DONE) == 0; ++i)
                ::WaitForSingleObject(doneEvent, 10);
        }
        ::midiOutUnprepareHeader(handle, &header, sizeof header);
        if (done) return 1;
        return fail(cancelled.load()
                        ? "the port was closed"
                        : "WinMM: the driver did not send the message in time to " + name);
    }
};

class WinMmOutput final : public MidiOutputConnection {
  public:
    explicit WinMmOutput(std::shared_ptr<OutputState> state) : state_(std::move(state)) {}
    ~WinMmOutput() override {
        Cancel();
        auto state = state_;
        state_->system->closer().Run(
            [state] {
                std::lock_guard lock(state->sendMutex);  // a send in progress ends first
                ::midiOutReset(state->handle);
                // The driver signals the event once more for the close (MOM_CLOSE), from a
                // thread of its own on some drivers: the event stays until it has.
                ::ResetEvent(state->doneEvent);
                if (::midiOutClose(state->handle) == MMSYSERR_NOERROR)
                    ::WaitForSingleObject(state->doneEvent,
                                          static_cast<DWORD>(kCloseLimit.count()));
            },
            kCloseLimit * 2);
    }
    int Send(std::span<const uint8_t> message, std::string* error = nullptr) override {
        return state_->Send(message, error);
    }
    void Cancel() override {
        state_->cancelled.store(true);
        ::SetEvent(state_->doneEvent);
    }

  private:
    std::shared_ptr<OutputState> state_;
};

}  // namespace

std::string WinMmErrorText(unsigned result, bool input) {
    char text[MAXERRORLENGTH] = {};
    const MMRESULT r = input ? ::midiInGetErrorTextA(result, text, sizeof text)
                             : ::midiOutGetErrorTextA(result, text, sizeof text);
    if (r != MMSYSERR_NOERROR || text[0] == '\0') return "error " + std::to_string(result);
    return text;
}

WinMmMidiSystem::~WinMmMidiSystem() = default;

std::vector<std::string> WinMmMidiSystem::InputPortNames() {
    return InputNames();
}

std::vector<std::string> WinMmMidiSystem::OutputPortNames() {
    return OutputNames();
}

std::unique_ptr<MidiInputConnection> WinMmMidiSystem::OpenInput(const std::string& name,
                                                                SysExCallback onMessage,
                                                                std::string* error) {
    const int index = FindPortByName(InputNames(), name, "input", error);
    if (index < 0) return nullptr;
    auto state = std::make_shared<InputState>();
    state->system = this;
    state->name = name;
    state->onMessage = std::move(onMessage);
    MMRESULT r = ::midiInOpen(&state->handle, static_cast<UINT>(index),
                              reinterpret_cast<DWORD_PTR>(&InputState::OnDriver),
                              reinterpret_cast<DWORD_PTR>(state.get()), CALLBACK_FUNCTION);
    if (r != MMSYSERR_NOERROR) {
        if (error) *error = "WinMM: cannot open " + name + " (" + WinMmErrorText(r, true) + ")";
        return nullptr;
    }
    state->thread = std::thread([raw = state.get()] { raw->Run(); });
    {
        std::lock_guard lock(state->mutex);
        for (InputState::Buffer& b : state->buffers) {
            b.header.lpData = b.bytes.data();
            b.header.dwBufferLength = static_cast<DWORD>(b.bytes.size());
            if (::midiInPrepareHeader(state->handle, &b.header, sizeof b.header) ==
                    MMSYSERR_NOERROR &&
                ::midiInAddBuffer(state->handle, &b.header, sizeof b.header) == MMSYSERR_NOERROR)
                ++state->withDriver;
        }
    }
    r = ::midiInStart(state->handle);
    if (r != MMSYSERR_NOERROR || state->withDriver == 0) {
        if (error) *error = "WinMM: cannot start " + name + " (" + WinMmErrorText(r, true) + ")";
        state->Close();
        return nullptr;
    }
    return std::make_unique<WinMmInput>(std::move(state));
}

std::unique_ptr<MidiOutputConnection> WinMmMidiSystem::OpenOutput(const std::string& name,
                                                                  std::string* error) {
    const int index = FindPortByName(OutputNames(), name, "output", error);
    if (index < 0) return nullptr;
    auto state = std::make_shared<OutputState>();
    state->system = this;
    state->name = name;
    state->doneEvent = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (state->doneEvent == nullptr) {
        if (error) *error = "WinMM: cannot make an event";
        return nullptr;
    }
    const MMRESULT r =
        ::midiOutOpen(&state->handle, static_cast<UINT>(index),
                      reinterpret_cast<DWORD_PTR>(state->doneEvent), 0, CALLBACK_EVENT);
    if (r != MMSYSERR_NOERROR) {
        // A port another program holds: WinMM ports are not shared.
        if (error) *error = "WinMM: cannot open " + name + " (" + WinMmErrorText(r, false) + ")";
        return nullptr;
    }
    return std::make_unique<WinMmOutput>(std::move(state));
}

void WinMmMidiSystem::SetPeerGoneHandler(std::function<void()> onPeerGone) {
    std::lock_guard lock(handlersMutex_);
    onPeerGone_ = std::move(onPeerGone);
}

void WinMmMidiSystem::SetInputLossHandler(std::function<void()> onLoss) {
    std::lock_guard lock(handlersMutex_);
    onInputLoss_ = std::move(onLoss);
}

void WinMmMidiSystem::SetNoticeHandler(std::function<void(const std::string&)> onNotice) {
    std::lock_guard lock(handlersMutex_);
    onNotice_ = std::move(onNotice);
}

uint64_t WinMmMidiSystem::TroubleCount() const {
    return lost_.load();
}

bool WinMmMidiSystem::CloseWithin(std::chrono::milliseconds limit) {
    return closer_.Drain(limit);
}

void WinMmMidiSystem::PeerGone(const std::string& port) {
    Notice(port + " has gone away");
    std::lock_guard lock(handlersMutex_);
    if (onPeerGone_) onPeerGone_();
}

void WinMmMidiSystem::InputLost(const char* what) {
    lost_.fetch_add(1);
    Notice(std::string("input lost: ") + what);
    std::lock_guard lock(handlersMutex_);
    if (onInputLoss_) onInputLoss_();
}

void WinMmMidiSystem::Notice(const std::string& text) {
    std::lock_guard lock(handlersMutex_);
    if (onNotice_) onNotice_(text);
}

}  // namespace rqt60
