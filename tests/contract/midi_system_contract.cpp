// The MIDI-system contract's cases; each backend instantiates them with its rig.
#include "contract/midi_system_contract.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "midi/midi_backends.h"
#include "midi/midi_timing.h"
#include "support/received_messages.h"

namespace rqt60::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kHost = "rqt60-contract";
constexpr const char* kDevice = "rqt60 contract device";
// Longer than any send's own bound: a send that takes this long waited without end.
constexpr auto kSendBound = midi_timing::kJackSendLimit + 1s;

std::vector<std::string> Containing(const std::vector<std::string>& names,
                                    const std::string& part) {
    std::vector<std::string> found;
    for (const auto& n : names)
        if (n.find(part) != std::string::npos) found.push_back(n);
    return found;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    const auto deadline = Clock::now() + limit;
    while (!done() && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
    return done();
}

// Both ends on the system under test: the host as a program opens it, and a device's ports as the
// simulator makes them, each keeping what it received.
class Ends {
  public:
    explicit Ends(const MidiContractRig& rig) : rig_(rig) {
        if (rig.start) {
            environment_ = rig.start();
            if (!environment_) {
                error_ = "the MIDI system did not start";
                return;
            }
        }
        backend_ = FindMidiBackend(rig.choice);
        if (backend_ == nullptr) {
            error_ = "no such backend in this build";
            return;
        }
        std::unique_ptr<MidiSystem> unanswered;
        host_ = backend_->openHost(kHost, MidiOpenLimits{}, &error_, &unanswered);
        if (!host_) return;
        OpenDevice();
    }
    ~Ends() {
        device_.reset();
        if (host_) host_->CloseWithin(midi_timing::kCloseBound);
    }

    bool ok() const { return host_ != nullptr && device_ != nullptr; }
    const std::string& error() const { return error_; }
    MidiSystem& host() { return *host_; }
    DevicePorts* device() { return device_.get(); }
    void CloseDevice() { device_.reset(); }
    std::unique_ptr<DevicePorts> OpenOther(const std::string& name) {
        return backend_->openDevice(
            name, [](std::span<const uint8_t>) {}, [] {}, &error_);
    }
    Received& atDevice() { return atDevice_; }
    Received& atHost() { return atHost_; }
    std::shared_ptr<void> Stranger(std::span<const uint8_t> message, int times) {
        return rig_.stranger(*host_, kHost, message, times);
    }

    // The one output and the one input port the host lists for the device, "" when not one each.
    std::string DeviceOutput() { return One(host_->OutputPortNames()); }
    std::string DeviceInput() { return One(host_->InputPortNames()); }

    std::unique_ptr<MidiOutputConnection> OpenToDevice() {
        return host_->OpenOutput(DeviceOutput(), &error_);
    }
    std::unique_ptr<MidiInputConnection> OpenFromDevice() {
        return host_->OpenInput(
            DeviceInput(), [this](std::span<const uint8_t> m) { atHost_.Add(m); }, &error_);
    }

  private:
    void OpenDevice() {
        device_ = backend_->openDevice(
            kDevice, [this](std::span<const uint8_t> m) { atDevice_.Add(m); }, [] {}, &error_);
        // A port made on a server reaches another client's view of the graph a moment later.
        if (device_)
            WaitUntil([this] { return !DeviceOutput().empty() && !DeviceInput().empty(); });
    }
    static std::string One(const std::vector<std::string>& names) {
        const auto found = Containing(names, kDevice);
        return found.size() == 1 ? found[0] : std::string();
    }

    const MidiContractRig& rig_;
    std::shared_ptr<void> environment_;
    const MidiBackend* backend_ = nullptr;
    std::string error_;
    Received atDevice_, atHost_;
    std::unique_ptr<MidiSystem> host_;  // before device_: the device's ports close first
    std::unique_ptr<DevicePorts> device_;
};

#define OPEN_ENDS(ends)    \
    Ends ends(GetParam()); \
    ASSERT_TRUE(ends.ok()) << ends.error()

TEST_P(MidiContract, ListsTheDevicesPortsNeverItsOwnAndOpensByTheWholeNameOnly) {
    OPEN_ENDS(ends);
    const std::string output = ends.DeviceOutput();
    const std::string input = ends.DeviceInput();
    EXPECT_FALSE(output.empty());
    EXPECT_FALSE(input.empty());
    for (const auto& names : {ends.host().OutputPortNames(), ends.host().InputPortNames()})
        EXPECT_TRUE(Containing(names, kHost).empty());

    std::string error;
    EXPECT_EQ(ends.host().OpenOutput("", &error), nullptr);
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_EQ(ends.host().OpenOutput(kDevice, &error), nullptr);  // a part of a name is none
    EXPECT_NE(error.find(kDevice), std::string::npos) << error;
    EXPECT_EQ(ends.host().OpenInput(output + "x", [](std::span<const uint8_t>) {}), nullptr);
    EXPECT_NE(ends.OpenToDevice(), nullptr) << ends.error();
    EXPECT_NE(ends.OpenFromDevice(), nullptr) << ends.error();
}

// Every length the protocol exchanges, around the systems' own pieces (256 bytes on the ALSA
// sequencer, a period's buffer on JACK) and longer than a long read's reply: whole, in order.
TEST_P(MidiContract, SysExArrivesWholeAndInOrderBothWaysWithinTheSendsBound) {
    OPEN_ENDS(ends);
    auto out = ends.OpenToDevice();
    auto in = ends.OpenFromDevice();
    ASSERT_NE(out, nullptr) << ends.error();
    ASSERT_NE(in, nullptr) << ends.error();
    std::vector<Bytes> messages;
    for (size_t size : {6u, 7u, 15u, 255u, 256u, 257u, 311u, 1024u, 3962u, 8192u})
        messages.push_back(SysEx(size, static_cast<uint8_t>(size % 127)));
    for (const Bytes& m : messages) {
        std::string error;
        const auto start = Clock::now();
        ASSERT_EQ(out->Send(m, &error), 1) << m.size() << ": " << error;
        EXPECT_LT(Clock::now() - start, kSendBound) << m.size();
    }
    EXPECT_EQ(ends.atDevice().WaitFor(messages.size()), messages);
    for (const Bytes& m : messages) ASSERT_EQ(ends.device()->Send(m), 1) << m.size();
    EXPECT_EQ(ends.atHost().WaitFor(messages.size()), messages);
}

// A message the system cannot carry whole is refused whole, never cut, and the port goes on.
TEST_P(MidiContract, AMessageTooLongForTheSystemArrivesWholeOrNotAtAll) {
    OPEN_ENDS(ends);
    auto out = ends.OpenToDevice();
    ASSERT_NE(out, nullptr) << ends.error();
    Bytes huge = SysEx(64 * 1024, 0);
    for (size_t i = 1; i + 1 < huge.size(); ++i) huge[i] = static_cast<uint8_t>(i % 127);
    const auto start = Clock::now();
    const int sent = out->Send(huge);
    EXPECT_LT(Clock::now() - start, kSendBound);
    EXPECT_EQ(out->Send({}), 0);
    const Bytes after = SysEx(7, 0x05);
    ASSERT_EQ(out->Send(after), 1);
    const auto got = ends.atDevice().WaitFor(sent == 1 ? 2 : 1, 10s);
    const std::vector<Bytes> expected =
        sent == 1 ? std::vector<Bytes>{huge, after} : std::vector<Bytes>{after};
    EXPECT_EQ(got, expected);
}

// Only the device speaks on our input: whatever another program sends into it, however directly
// the system lets it, never reaches the callback, and what the device sends after it does.
TEST_P(MidiContract, AStrangersMessagesNeverReachOurInput) {
    OPEN_ENDS(ends);
    auto in = ends.OpenFromDevice();
    ASSERT_NE(in, nullptr) << ends.error();
    const Bytes forgedAck{0xF0, 0x52, 0x00, 0x00, 0x00, 0x00, 0xF7};
    auto stranger = ends.Stranger(forgedAck, 20);
    ASSERT_NE(stranger, nullptr);
    const Bytes reply = SysEx(15, 0x21);
    ASSERT_EQ(ends.device()->Send(reply), 1);
    EXPECT_EQ(ends.atHost().WaitFor(1), std::vector<Bytes>{reply});
    EXPECT_EQ(ends.atHost().WaitFor(2, 200ms), std::vector<Bytes>{reply});
}

// The device's ports going (its program ended, the device unplugged) tell the peer-gone handler
// and the ports-changed handler at once, another program's ports only the latter; later sends fail
// within their bound, naming the port.
TEST_P(MidiContract, ThePeerGoneIsToldAndSendsThenFailNamingThePort) {
    OPEN_ENDS(ends);
    std::atomic<int> peersGone{0}, changes{0};
    ends.host().SetPeerGoneHandler([&] { ++peersGone; });
    ends.host().SetPortsChangedHandler([&] { ++changes; });
    const std::string output = ends.DeviceOutput();
    auto out = ends.OpenToDevice();
    auto in = ends.OpenFromDevice();
    ASSERT_NE(out, nullptr) << ends.error();
    ASSERT_NE(in, nullptr) << ends.error();
    ASSERT_EQ(out->Send(SysEx(7, 0x01)), 1);
    EXPECT_EQ(ends.atDevice().WaitFor(1).size(), 1u);
    // Another program's ports coming and going change the list; not being in use, they are
    // nobody's peer.
    int changesBefore = changes.load();
    auto other = ends.OpenOther("rqt60 contract other");
    ASSERT_NE(other, nullptr) << ends.error();
    EXPECT_TRUE(WaitUntil([&] { return changes.load() > changesBefore; }));
    changesBefore = changes.load();
    other.reset();
    EXPECT_TRUE(WaitUntil([&] { return changes.load() > changesBefore; }));
    EXPECT_EQ(peersGone.load(), 0);

    changesBefore = changes.load();
    ends.CloseDevice();
    EXPECT_TRUE(WaitUntil([&] { return peersGone.load() >= 1; }));
    EXPECT_TRUE(WaitUntil([&] { return changes.load() > changesBefore; }));
    std::string error;
    const auto start = Clock::now();
    EXPECT_EQ(out->Send(SysEx(7, 0x01), &error), 0);
    EXPECT_LT(Clock::now() - start, kSendBound);
    const std::string port = output.substr(0, output.find(' ', std::string(kDevice).size()));
    EXPECT_NE(error.find(port), std::string::npos) << error;
    EXPECT_TRUE(Containing(ends.host().OutputPortNames(), kDevice).empty());
    EXPECT_EQ(ends.host().OpenOutput(output), nullptr);
    ends.host().SetPeerGoneHandler(nullptr);
    ends.host().SetPortsChangedHandler(nullptr);
}

// Closing an input while the device sends: once the close has returned the callback is never
// called again, and the port opens again. A cancelled output fails at once, and the system then
// closes within its bound.
TEST_P(MidiContract, ClosesAreFinalAndBounded) {
    OPEN_ENDS(ends);
    std::atomic<bool> closed{false};
    std::atomic<int> lateCalls{0};
    auto in = ends.host().OpenInput(ends.DeviceInput(), [&](std::span<const uint8_t> m) {
        if (closed) ++lateCalls;
        ends.atHost().Add(m);
    });
    ASSERT_NE(in, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread flood([&] {
        while (!stop) {
            sent += ends.device()->Send(SysEx(64, 0x44));
            std::this_thread::sleep_for(1ms);
        }
    });
    ends.atHost().WaitFor(5);
    in.reset();
    closed = true;
    const int sentAtClose = sent;
    WaitUntil([&] { return sent >= sentAtClose + 10; });
    stop = true;
    flood.join();
    EXPECT_GE(ends.atHost().count(), 5u);
    EXPECT_EQ(lateCalls, 0);
    EXPECT_NE(ends.OpenFromDevice(), nullptr) << ends.error();

    auto out = ends.OpenToDevice();
    ASSERT_NE(out, nullptr) << ends.error();
    out->Cancel();
    const auto start = Clock::now();
    EXPECT_EQ(out->Send(SysEx(7, 0x01)), 0);
    EXPECT_LT(Clock::now() - start, 500ms);
    out.reset();
    const auto closeStart = Clock::now();
    EXPECT_TRUE(ends.host().CloseWithin(midi_timing::kCloseBound));
    EXPECT_LT(Clock::now() - closeStart, midi_timing::kCloseBound + 500ms);
}

}  // namespace
}  // namespace rqt60::testing
