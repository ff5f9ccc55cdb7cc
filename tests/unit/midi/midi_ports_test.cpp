// The port rules against the in-process MIDI system.
#include <gtest/gtest.h>

#include <chrono>

#include "midi/midi_in_port.h"
#include "midi/midi_out_port.h"
#include "midi/null_midi_system.h"
#include "midi/virtual/virtual_midi_system.h"
#include "protocol/messages.h"

namespace rqt60 {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

VirtualMidiSystem::Options TwoPorts() {
    VirtualMidiSystem::Options options;
    options.inputPorts = {"Other In", "TARN RQT-60", "Twin", "Twin"};
    options.outputPorts = {"Other Out", "TARN RQT-60", "Twin", "Twin"};
    return options;
}

Bytes Message(size_t size, uint8_t seed) {
    Bytes m(size);
    for (size_t i = 0; i < size; ++i) m[i] = static_cast<uint8_t>(seed + i);
    return m;
}

TEST(MidiInPort, EachDeliveryBecomesOneMessageWithExactlyItsBytes) {
    NullMidiSystem system;
    CMidiInPort port(system);
    const Bytes small = Message(311, 1);
    const Bytes exact = Message(8192, 2);
    const Bytes large = Message(8192 * 2 + 5, 3);
    port.HandleDriverMessage(small);
    port.HandleDriverMessage({});  // an empty delivery queues nothing
    port.HandleDriverMessage(exact);
    port.HandleDriverMessage(large);

    const std::vector<Bytes> expected = {small, exact, Bytes(large.begin(), large.begin() + 8192),
                                         Bytes(large.begin() + 8192, large.begin() + 16384),
                                         Bytes(large.begin() + 16384, large.end())};
    ASSERT_EQ(port.QueuedCount(), expected.size());
    for (const Bytes& e : expected) {
        const SysExMessage* m = port.WaitForMessage();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(Bytes(m->bytes().begin(), m->bytes().end()), e);
        port.RemoveHead();
    }
    port.RemoveHead();  // on an empty queue: nothing happens
}

// A flood the listener cannot keep up with is dropped at the tail and counted; what is queued
// stays, and the queue takes messages again once the listener has made room.
TEST(MidiInPort, AFullQueueDropsWholeNewDeliveriesAndCountsThem) {
    NullMidiSystem system;
    CMidiInPort port(system);
    for (size_t i = 0; i < kMaxQueuedMessages + 10; ++i)
        port.HandleDriverMessage(Message(7, static_cast<uint8_t>(i)));
    EXPECT_EQ(port.QueuedCount(), kMaxQueuedMessages);
    EXPECT_EQ(port.droppedMessages(), 10u);
    EXPECT_EQ(port.TroubleCount(), 10u);  // what a run learns: messages may have been lost
    EXPECT_EQ(port.WaitForMessage()->bytes()[0], 0);  // the oldest is still the head

    port.RemoveHead();
    port.HandleDriverMessage(Message(8192 + 1, 9));  // two pieces, one place: dropped whole
    EXPECT_EQ(port.droppedMessages(), 11u);
    port.HandleDriverMessage(Message(7, 9));
    EXPECT_EQ(port.QueuedCount(), kMaxQueuedMessages);
    EXPECT_EQ(port.droppedMessages(), 11u);

    // The byte bound holds too: long messages fill it long before the count does.
    CMidiInPort bytes(system);
    const size_t fit = kMaxQueuedBytes / 8192;
    for (size_t i = 0; i < fit + 1; ++i) bytes.HandleDriverMessage(Message(8192, 1));
    EXPECT_EQ(bytes.QueuedCount(), fit);
    EXPECT_EQ(bytes.droppedMessages(), 1u);
}

TEST(MidiInPort, WaitWithNothingQueuedAndNoSignalGivesNothingAfter100ms) {
    NullMidiSystem system;
    CMidiInPort port(system);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.WaitForMessage(), nullptr);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 90ms);
}

TEST(MidiInPort, OpenRulesAndCloseKeepsTheQueue) {
    VirtualMidiSystem system(DeviceModel{}, TwoPorts());
    CMidiInPort port(system);
    CMidiOutPort out(system);
    // Nothing selected, a name no port carries (not even as a part of it), a name two ports carry.
    for (const char* bad : {"", "TARN RQT-60 (2)", "TARN", "Twin"}) {
        port.portName = bad;
        EXPECT_EQ(port.Open(), 0) << bad;
        EXPECT_FALSE(port.isOpen());
        EXPECT_FALSE(port.lastError().empty());
        EXPECT_EQ(out.Open(bad), 0) << bad;
    }
    port.portName = "TARN RQT-60";
    ASSERT_EQ(port.Open(), 1);
    port.portName = "Other In";
    EXPECT_EQ(port.Open(), 1);  // stays on the device it was opened on

    ASSERT_EQ(out.Open("TARN RQT-60"), 1);
    ASSERT_EQ(out.SendLongMessage(kIdentityRequest), 1);
    system.WaitUntilIdle();
    ASSERT_EQ(port.QueuedCount(), 1u);

    port.Close();
    port.Close();  // closing a closed port does nothing
    EXPECT_EQ(port.QueuedCount(), 1u);
    ASSERT_EQ(out.SendLongMessage(kIdentityRequest), 1);
    system.WaitUntilIdle();
    EXPECT_EQ(port.QueuedCount(), 1u);  // a closed port receives nothing

    port.portName = "TARN RQT-60";
    ASSERT_EQ(port.Open(), 1);
    ASSERT_EQ(out.SendLongMessage(kIdentityRequest), 1);
    system.WaitUntilIdle();
    EXPECT_EQ(port.QueuedCount(), 2u);
}

TEST(MidiOutPort, OpenCloseAndSendResults) {
    VirtualMidiSystem system(DeviceModel{}, TwoPorts());
    CMidiOutPort out(system);
    EXPECT_EQ(out.SendLongMessage(kIdentityRequest), 0);  // not open
    EXPECT_EQ(out.Close(), 0);
    EXPECT_EQ(out.Open(""), 0);
    EXPECT_EQ(out.Open("Other Out"), 1);
    EXPECT_EQ(out.Open("Other Out"), 1);
    EXPECT_EQ(out.Open("TARN RQT-60"), 1);  // another name: closed and reopened
    EXPECT_EQ(out.portName, "TARN RQT-60");
    EXPECT_EQ(out.SendLongMessage(kIdentityRequest), 1);
    EXPECT_EQ(out.SendLongMessage({}), 0);
    EXPECT_EQ(out.Close(), 1);
    EXPECT_FALSE(out.isOpen());
    EXPECT_EQ(out.SendLongMessage(kIdentityRequest), 0);
    system.WaitUntilIdle();
    EXPECT_EQ(
        system.WithModel([](DeviceModel& m) { return m.CountRequests(RequestKind::Identity); }), 1);
}

TEST(MidiPorts, NamesAreListedAsGiven) {
    VirtualMidiSystem::Options options;
    const std::string longName(300, 'x');
    options.inputPorts = {"TARN RQT-60 MIDI 1", longName, "", "ünï:cödé (2)"};
    options.outputPorts = {"TARN RQT-60"};
    VirtualMidiSystem system(DeviceModel{}, options);
    CMidiInPort in(system);
    CMidiOutPort out(system);
    ASSERT_EQ(in.GetPortCount(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(in.GetPortName(i), options.inputPorts[i]);
    EXPECT_EQ(in.GetPortName(4), "");
    EXPECT_EQ(in.GetPortName(-1), "");
    EXPECT_EQ(out.GetPortCount(), 1);
    EXPECT_EQ(out.GetPortName(0), "TARN RQT-60");
    EXPECT_EQ(in.GetPortNames(), options.inputPorts);
    EXPECT_EQ(out.GetPortNames(), options.outputPorts);
}

TEST(MidiPorts, NoMidiSystemMeansNoPortsAndFailedOpens) {
    NullMidiSystem system;
    CMidiInPort in(system);
    CMidiOutPort out(system);
    EXPECT_EQ(in.GetPortCount(), 0);
    EXPECT_EQ(out.GetPortCount(), 0);
    in.portName = "TARN RQT-60";
    EXPECT_EQ(in.Open(), 0);
    EXPECT_EQ(out.Open("TARN RQT-60"), 0);
    EXPECT_FALSE(in.lastError().empty());
}

TEST(MidiPorts, AnUnpluggedDeviceFailsSendsAndOpensAndLosesNothingQueued) {
    VirtualMidiSystem system;
    CMidiInPort in(system);
    CMidiOutPort out(system);
    in.portName = "TARN RQT-60";
    ASSERT_EQ(in.Open(), 1);
    ASSERT_EQ(out.Open("TARN RQT-60"), 1);
    ASSERT_EQ(out.SendLongMessage(kIdentityRequest), 1);
    system.WaitUntilIdle();
    system.Unplug();
    EXPECT_EQ(out.SendLongMessage(kIdentityRequest), 0);
    EXPECT_EQ(in.QueuedCount(), 1u);
    in.Close();
    out.Close();
    EXPECT_EQ(in.Open(), 0);
    EXPECT_EQ(out.Open("TARN RQT-60"), 0);
    EXPECT_EQ(in.GetPortCount(), 0);
}

// Another device now sits at the position the device had: the open goes by name and fails, and
// the other device receives nothing.
TEST(MidiPorts, APortReplacedAtItsPositionIsNeverOpenedInItsPlace) {
    VirtualMidiSystem::Options options;
    options.deviceName = "TARN RQT-60 (2)";
    options.inputPorts = options.outputPorts = {"Midi Through", "TARN RQT-60 (2)"};
    VirtualMidiSystem system(DeviceModel{}, options);
    system.ReplacePorts({"Midi Through", "TARN RQT-60 (3)"}, {"Midi Through", "TARN RQT-60 (3)"});
    CMidiInPort in(system);
    CMidiOutPort out(system);
    in.portName = "TARN RQT-60 (2)";
    EXPECT_EQ(in.Open(), 0);
    EXPECT_EQ(out.Open("TARN RQT-60 (2)"), 0);
    EXPECT_EQ(out.SendLongMessage(kIdentityRequest), 0);
    EXPECT_EQ(system.MessagesTo("TARN RQT-60 (3)"), 0);
}

}  // namespace
}  // namespace rqt60
