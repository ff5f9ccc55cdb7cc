// The input side below the listener: JACK events joined into SysEx messages (SysExAssembler),
// then queued by the input port in pieces of at most 8192 bytes, within the queue's bounds.
//
// The first byte picks the shape of the input: arbitrary bytes cut into events where the input
// says, or whole messages (with realtime bytes among them) whose exact return is known.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "midi/midi_in_port.h"
#include "midi/null_midi_system.h"
#include "midi/sysex_assembler.h"

namespace {

using Bytes = std::vector<uint8_t>;
using rqt60::SysExAssembler;

[[noreturn]] void Fail() {
    __builtin_trap();
}

// Reads the input front to back; past its end every value is 0.
struct Reader {
    std::span<const uint8_t> data;
    size_t at = 0;
    bool done() const { return at >= data.size(); }
    uint8_t Byte() { return done() ? 0 : data[at++]; }
};

std::vector<Bytes> Assemble(const std::vector<Bytes>& events) {
    static SysExAssembler* assembler = new SysExAssembler;  // 64 KiB, made once
    assembler->Reset();
    std::vector<Bytes> out;
    for (const Bytes& e : events)
        assembler->Feed(e,
                        [&](std::span<const uint8_t> m) { out.emplace_back(m.begin(), m.end()); });
    return out;
}

// Whatever arrives, what comes out is SysEx only: F0 first, no status byte inside but a final
// F7, never longer than the assembler holds; and where the input was cut into events does not
// matter.
void ArbitraryBytes(Reader& r, std::vector<Bytes>& messages) {
    std::vector<Bytes> events;
    Bytes whole;
    while (!r.done()) {
        const size_t length = r.Byte();
        Bytes event;
        for (size_t i = 0; i < length && !r.done(); ++i) event.push_back(r.Byte());
        // Long runs of data bytes reach the assembler's capacity without a long input.
        if (length == 0xFF && !event.empty())
            event.insert(event.end(), SysExAssembler::kCapacity,
                         static_cast<uint8_t>(event[0] & 0x7F));
        whole.insert(whole.end(), event.begin(), event.end());
        events.push_back(std::move(event));
    }
    messages = Assemble(events);
    if (Assemble({whole}) != messages) Fail();
    for (const Bytes& m : messages) {
        if (m.empty() || m.size() > SysExAssembler::kCapacity) Fail();
        // A piece after a flush at capacity goes on with data, or is the F7 alone.
        if ((m.front() & 0x80) && m.front() != 0xF0 && !(m.front() == 0xF7 && m.size() == 1))
            Fail();
        for (size_t i = 1; i < m.size(); ++i)
            if ((m[i] & 0x80) && !(m[i] == 0xF7 && i + 1 == m.size())) Fail();
    }
}

// Whole messages, realtime bytes anywhere, cut anywhere: exactly those messages come out.
void WholeMessages(Reader& r, std::vector<Bytes>& messages) {
    std::vector<Bytes> sent;
    Bytes stream;
    while (!r.done()) {
        Bytes m{0xF0};
        size_t length = r.Byte() % 64;
        if (r.Byte() == 0xFF) length += 9000;  // more than one receive buffer
        for (size_t i = 0; i < length; ++i) m.push_back(static_cast<uint8_t>(r.Byte() & 0x7F));
        m.push_back(0xF7);
        for (uint8_t b : m) {
            stream.push_back(b);
            if (r.Byte() == 0xF8) stream.push_back(0xFE);  // active sensing between any bytes
        }
        sent.push_back(std::move(m));
    }
    std::vector<Bytes> events;
    for (size_t at = 0; at < stream.size();) {
        const size_t cut = std::min<size_t>(stream.size() - at, 1 + r.Byte() * 7u);
        events.emplace_back(stream.begin() + at, stream.begin() + at + cut);
        at += cut;
    }
    messages = Assemble(events);
    if (messages != sent) Fail();
}

// The input port keeps each delivery whole, in pieces of at most 8192 bytes, or drops it whole
// and counts it; what it keeps comes out in order, and nothing is dropped while there is room.
void InputPort(Reader& r, const std::vector<Bytes>& messages) {
    rqt60::NullMidiSystem system;
    rqt60::CMidiInPort port(system);
    const bool drainEach = r.Byte() & 1;  // else the queue fills up
    std::vector<Bytes> expected;          // the pieces of every delivery kept, in order
    size_t next = 0;
    auto drain = [&] {
        while (const rqt60::SysExMessage* head =
                   port.QueuedCount() ? port.WaitForMessage() : nullptr) {
            if (next == expected.size() ||
                !std::equal(head->bytes().begin(), head->bytes().end(), expected[next].begin(),
                            expected[next].end()))
                Fail();
            ++next;
            port.RemoveHead();
        }
    };
    for (const Bytes& m : messages) {
        const uint64_t droppedBefore = port.droppedMessages();
        const size_t queuedBefore = port.QueuedCount();
        port.HandleDriverMessage(m);
        if (port.droppedMessages() == droppedBefore) {
            for (size_t at = 0; at < m.size(); at += rqt60::kMaxSysExMessage)
                expected.emplace_back(m.begin() + static_cast<std::ptrdiff_t>(at),
                                      m.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                      m.size(), at + rqt60::kMaxSysExMessage)));
        } else if (queuedBefore == 0 && m.size() <= rqt60::kMaxQueuedBytes) {
            Fail();  // an empty queue takes any delivery a JACK event can carry
        }
        if (drainEach) drain();
    }
    drain();
    if (next != expected.size()) Fail();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader r{{data, size}};
    std::vector<Bytes> messages;
    if (r.Byte() & 1) {
        WholeMessages(r, messages);
    } else {
        ArbitraryBytes(r, messages);
    }
    InputPort(r, messages);
    return 0;
}
