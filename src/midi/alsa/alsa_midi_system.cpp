#include "midi/alsa/alsa_midi_system.h"

#include <unistd.h>

#include <atomic>
#include <mutex>

namespace rqt60 {
namespace {

template <typename Api>
std::unique_ptr<Api> MakeRtMidi(const std::string& clientName, RtMidiErrors& errors,
                                std::string* error) {
    try {
        auto api = std::make_unique<Api>(RtMidi::LINUX_ALSA, clientName);
        api->setErrorCallback(&RtMidiErrors::Callback, &errors);
        return api;
    } catch (const std::exception& e) {
        if (error) *error = std::string("ALSA: ") + e.what();
    } catch (...) {
        if (error) *error = "ALSA: cannot create a sequencer client";
    }
    return nullptr;
}

// A client name no other client has, for the moment between creating a client and finding it.
std::string TemporaryClientName(const std::string& clientName) {
    static std::atomic<unsigned> counter{0};
    return clientName + " " + std::to_string(::getpid()) + "." + std::to_string(counter++);
}

template <typename T>
void DestroyQuietly(std::unique_ptr<T>& object) {
    try {
        object.reset();  // an RtMidiIn joins its input thread here
    } catch (...) {
    }
}

}  // namespace

class AlsaMidiSystem::Input : public MidiInputConnection {
  public:
    explicit Input(SysExCallback onMessage) : onMessage_(std::move(onMessage)) {}
    // Destroying the RtMidi object closes its client, and with it the connection, and joins
    // its input thread: no call after this.
    ~Input() override { DestroyQuietly(in_); }

    std::unique_ptr<RtMidiIn> in_;
    RtMidiErrors errors_;

    static void OnMessage(double, std::vector<unsigned char>* message, void* self) {
        // The port carries SysEx only; RtMidi has joined the sequencer's pieces into one.
        if (message == nullptr || message->empty() || message->front() != 0xF0) return;
        static_cast<Input*>(self)->onMessage_(*message);
    }

  private:
    const SysExCallback onMessage_;  // set before the port opens, never changed
};

class AlsaMidiSystem::Output : public MidiOutputConnection {
  public:
    Output(AlsaPortDirectory& directory, AlsaAddress target)
        : directory_(directory), target_(target) {}
    ~Output() override { DestroyQuietly(out_); }

    int Send(std::span<const uint8_t> message) override {
        if (message.empty()) return 0;
        // RtMidi's output is not safe for concurrent calls; each message goes out whole.
        std::lock_guard lock(sendMutex_);
        try {
            // The message goes to our port's connections; with the target gone (device
            // unplugged) it would go nowhere without an error, so ask first whether our
            // connection still stands: one request, whatever the number of ports.
            if (!directory_.Connected(ours_, target_)) return 0;
            errors_.Clear();
            out_->sendMessage(message.data(), message.size());
            return errors_.Take().empty() ? 1 : 0;
        } catch (...) {
            return 0;
        }
    }

    std::unique_ptr<RtMidiOut> out_;
    RtMidiErrors errors_;
    AlsaAddress ours_;

  private:
    AlsaPortDirectory& directory_;
    const AlsaAddress target_;
    std::mutex sendMutex_;  // serialises every use of out_ after opening
};

std::unique_ptr<AlsaMidiSystem> AlsaMidiSystem::Open(const std::string& clientName,
                                                     std::string* error) {
    auto directory = AlsaPortDirectory::Open(clientName, error);
    if (!directory) return nullptr;
    return std::unique_ptr<AlsaMidiSystem>(new AlsaMidiSystem(clientName, std::move(directory)));
}

namespace {

std::vector<std::string> Names(const std::vector<AlsaPort>& ports) {
    std::vector<std::string> names;
    names.reserve(ports.size());
    for (const AlsaPort& port : ports) names.push_back(port.name);
    return names;
}

}  // namespace

std::vector<std::string> AlsaMidiSystem::InputPortNames() {
    return Names(directory_->List(AlsaPortDirectory::Direction::Readable, clientName_));
}

std::vector<std::string> AlsaMidiSystem::OutputPortNames() {
    return Names(directory_->List(AlsaPortDirectory::Direction::Writable, clientName_));
}

std::optional<AlsaPort> AlsaMidiSystem::FindPort(AlsaPortDirectory::Direction direction,
                                                 const std::string& name, std::string* error) {
    const auto ports = directory_->List(direction, clientName_);
    const int index = FindPortByName(
        Names(ports), name,
        direction == AlsaPortDirectory::Direction::Readable ? "input" : "output", error);
    if (index < 0) return std::nullopt;
    return ports[static_cast<size_t>(index)];
}

std::optional<AlsaAddress> AlsaMidiSystem::OpenVirtualPort(RtMidi& api, RtMidiErrors& errors,
                                                           const std::string& temporaryName,
                                                           const std::string& portName,
                                                           std::string* error) {
    const int client = directory_->FindClient(temporaryName);
    if (client < 0) {
        if (error) *error = "ALSA: cannot find our own sequencer client";
        return std::nullopt;
    }
    try {
        errors.Clear();
        api.setClientName(clientName_);  // before it has a port, so no listing ever shows it
        api.openVirtualPort(portName);
    } catch (...) {
        errors.Callback(RtMidiError::DRIVER_ERROR, "ALSA: cannot create a port", &errors);
    }
    if (std::string e = errors.Take(); !e.empty()) {
        if (error) *error = e;
        return std::nullopt;
    }
    const int port = directory_->FirstPort(client);
    if (port < 0) {
        if (error) *error = "ALSA: cannot find our own port";
        return std::nullopt;
    }
    return AlsaAddress{client, port};
}

std::unique_ptr<MidiInputConnection> AlsaMidiSystem::OpenInput(const std::string& name,
                                                               SysExCallback onMessage,
                                                               std::string* error) {
    const auto source = FindPort(AlsaPortDirectory::Direction::Readable, name, error);
    if (!source) return nullptr;
    auto input = std::make_unique<Input>(std::move(onMessage));
    const std::string temporaryName = TemporaryClientName(clientName_);
    input->in_ = MakeRtMidi<RtMidiIn>(temporaryName, input->errors_, error);
    if (!input->in_) return nullptr;
    try {
        input->in_->ignoreTypes(false, true, true);  // keep SysEx; drop clock and active sensing
        input->in_->setCallback(&Input::OnMessage, input.get());
    } catch (...) {
        if (error) *error = "ALSA: cannot set up the input port";
        return nullptr;
    }
    const auto ours = OpenVirtualPort(*input->in_, input->errors_, temporaryName, "in", error);
    if (!ours || !directory_->Connect(source->address, *ours, error)) return nullptr;
    return input;
}

std::unique_ptr<MidiOutputConnection> AlsaMidiSystem::OpenOutput(const std::string& name,
                                                                 std::string* error) {
    const auto target = FindPort(AlsaPortDirectory::Direction::Writable, name, error);
    if (!target) return nullptr;
    auto output = std::make_unique<Output>(*directory_, target->address);
    const std::string temporaryName = TemporaryClientName(clientName_);
    output->out_ = MakeRtMidi<RtMidiOut>(temporaryName, output->errors_, error);
    if (!output->out_) return nullptr;
    const auto ours = OpenVirtualPort(*output->out_, output->errors_, temporaryName, "out", error);
    if (!ours || !directory_->Connect(*ours, target->address, error)) return nullptr;
    output->ours_ = *ours;
    return output;
}

}  // namespace rqt60
