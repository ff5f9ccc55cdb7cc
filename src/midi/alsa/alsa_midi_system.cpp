#include "midi/alsa/alsa_midi_system.h"

namespace rqt60 {
namespace {

// RtMidi needs one object per port; every one is an ALSA client carrying the program's name.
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

std::vector<std::string> Names(const std::vector<std::pair<std::string, unsigned>>& ports) {
    std::vector<std::string> names;
    names.reserve(ports.size());
    for (const auto& port : ports) names.push_back(port.first);
    return names;
}

}  // namespace

class AlsaMidiSystem::Input : public MidiInputConnection {
  public:
    explicit Input(SysExCallback onMessage) : onMessage_(std::move(onMessage)) {}
    ~Input() override {
        // Destroying the RtMidi object stops and joins its input thread: no call after this.
        try {
            in_.reset();
        } catch (...) {
        }
    }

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
    explicit Output(std::string target) : target_(std::move(target)) {}
    ~Output() override {
        try {
            out_.reset();
        } catch (...) {
        }
    }

    int Send(std::span<const uint8_t> message) override {
        if (message.empty()) return 0;
        // RtMidi's output is not safe for concurrent calls; each message goes out whole.
        std::lock_guard lock(sendMutex_);
        try {
            // A message to a port that vanished (device unplugged) is dropped by the sequencer
            // without an error, so see first that the port is still there.
            if (!TargetPresent()) return 0;
            errors_.Clear();
            out_->sendMessage(message.data(), message.size());
            return errors_.Take().empty() ? 1 : 0;
        } catch (...) {
            return 0;
        }
    }

    std::unique_ptr<RtMidiOut> out_;
    RtMidiErrors errors_;

  private:
    bool TargetPresent() {
        const unsigned count = out_->getPortCount();
        for (unsigned i = 0; i < count; ++i)
            if (out_->getPortName(i) == target_) return true;
        return false;
    }

    const std::string target_;
    std::mutex sendMutex_;  // serialises every use of out_ after opening
};

std::unique_ptr<AlsaMidiSystem> AlsaMidiSystem::Open(const std::string& clientName,
                                                     std::string* error) {
    if (!ProbeAlsaSequencer(error)) return nullptr;
    std::unique_ptr<AlsaMidiSystem> system(new AlsaMidiSystem(clientName));
    system->listIn_ = MakeRtMidi<RtMidiIn>(clientName, system->listErrors_, error);
    if (!system->listIn_) return nullptr;
    system->listOut_ = MakeRtMidi<RtMidiOut>(clientName, system->listErrors_, error);
    if (!system->listOut_) return nullptr;
    return system;
}

AlsaMidiSystem::~AlsaMidiSystem() {
    try {
        listIn_.reset();
        listOut_.reset();
    } catch (...) {
    }
}

std::vector<std::pair<std::string, unsigned>> AlsaMidiSystem::ListPorts(RtMidi& api,
                                                                        RtMidiErrors& errors) {
    std::vector<std::pair<std::string, unsigned>> ports;
    const std::string ours = clientName_ + ":";
    try {
        const unsigned count = api.getPortCount();
        for (unsigned i = 0; i < count; ++i) {
            errors.Clear();
            std::string name = api.getPortName(i);
            if (!errors.Take().empty()) continue;  // the port left while we were listing
            // RtMidi names a port "client:port client-id:port-id"; skip our own clients' ports.
            if (name.compare(0, ours.size(), ours) == 0) continue;
            ports.emplace_back(std::move(name), i);
        }
    } catch (...) {
    }
    return ports;
}

std::vector<std::string> AlsaMidiSystem::InputPortNames() {
    std::lock_guard lock(listMutex_);
    return Names(ListPorts(*listIn_, listErrors_));
}

std::vector<std::string> AlsaMidiSystem::OutputPortNames() {
    std::lock_guard lock(listMutex_);
    return Names(ListPorts(*listOut_, listErrors_));
}

std::unique_ptr<MidiInputConnection> AlsaMidiSystem::OpenInput(const std::string& name,
                                                               SysExCallback onMessage,
                                                               std::string* error) {
    auto input = std::make_unique<Input>(std::move(onMessage));
    input->in_ = MakeRtMidi<RtMidiIn>(clientName_, input->errors_, error);
    if (!input->in_) return nullptr;
    // RtMidi opens by its index: the name is looked up in the list of the very object that
    // opens, and a name carries the client and port numbers, so it names one port only.
    const auto ports = ListPorts(*input->in_, input->errors_);
    const int index = FindPortByName(Names(ports), name, "input", error);
    if (index < 0) return nullptr;
    try {
        input->in_->ignoreTypes(false, true, true);  // keep SysEx; drop clock and active sensing
        input->in_->setCallback(&Input::OnMessage, input.get());
        input->errors_.Clear();
        input->in_->openPort(ports[index].second, "in");
    } catch (...) {
        input->errors_.Callback(RtMidiError::DRIVER_ERROR, "ALSA: cannot open the input port",
                                &input->errors_);
    }
    if (std::string e = input->errors_.Take(); !e.empty()) {
        if (error) *error = e;
        return nullptr;
    }
    return input;
}

std::unique_ptr<MidiOutputConnection> AlsaMidiSystem::OpenOutput(const std::string& name,
                                                                 std::string* error) {
    std::unique_ptr<Output> output;
    RtMidiErrors listing;
    auto out = MakeRtMidi<RtMidiOut>(clientName_, listing, error);
    if (!out) return nullptr;
    const auto ports = ListPorts(*out, listing);
    const int index = FindPortByName(Names(ports), name, "output", error);
    if (index < 0) return nullptr;
    output = std::make_unique<Output>(ports[index].first);
    output->out_ = std::move(out);
    try {
        output->out_->setErrorCallback(&RtMidiErrors::Callback, &output->errors_);
        output->errors_.Clear();
        output->out_->openPort(ports[index].second, "out");
    } catch (...) {
        output->errors_.Callback(RtMidiError::DRIVER_ERROR, "ALSA: cannot open the output port",
                                 &output->errors_);
    }
    if (std::string e = output->errors_.Take(); !e.empty()) {
        if (error) *error = e;
        return nullptr;
    }
    return output;
}

}  // namespace rqt60
