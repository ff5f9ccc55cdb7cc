/*
 * Feeds sequences of raw MIDI events to the assembler and compares the SysEx messages that come
 * out, in order. A table covers messages split, joined and interrupted at event borders, and a
 * second test covers one longer than the assembler's capacity. Both go through one helper that
 * collects the output.
 */
#include "midi/sysex_assembler.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace rqt60 {
namespace {

using Bytes = std::vector<uint8_t>;

// One assembler takes all events of a case, so an unfinished message carries over from one Feed to
// the next. The callback copies each span into a vector of its own.
std::vector<Bytes> Assemble(const std::vector<Bytes>& events) {
    auto assembler = std::make_unique<SysExAssembler>();
    std::vector<Bytes> out;
    for (const Bytes& e : events)
        assembler->Feed(e,
                        [&](std::span<const uint8_t> m) { out.emplace_back(m.begin(), m.end()); });
    return out;
}

struct Case {
    const char* what;
    std::vector<Bytes> events;
    std::vector<Bytes> messages;
};

TEST(SysExAssembler, JoinsEventsIntoWholeMessages) {
    // An interrupted message is delivered as it stands: F0 01 02 followed by 90 40 7F gives F0 01
    // 02, with no F7 added.
    const std::vector<Case> cases{
        {"one event, one message", {{0xF0, 0x52, 0x01, 0xF7}}, {{0xF0, 0x52, 0x01, 0xF7}}},
        {"split over three events",
         {{0xF0, 0x52}, {0x00, 0x00}, {0x05, 0xF7}},
         {{0xF0, 0x52, 0x00, 0x00, 0x05, 0xF7}}},
        {"two messages in one event",
         {{0xF0, 0x01, 0xF7, 0xF0, 0x02, 0xF7}},
         {{0xF0, 0x01, 0xF7}, {0xF0, 0x02, 0xF7}}},
        {"realtime bytes inside are dropped",
         {{0xF0, 0x01, 0xF8}, {0xFE}, {0x02, 0xF7}},
         {{0xF0, 0x01, 0x02, 0xF7}}},
        {"channel messages are not ours",
         {{0x90, 0x40, 0x7F}, {0xF0, 0x03, 0xF7}},
         {{0xF0, 0x03, 0xF7}}},
        {"a status byte ends an unfinished message",
         {{0xF0, 0x01, 0x02}, {0x90, 0x40, 0x7F}},
         {{0xF0, 0x01, 0x02}}},
        {"a new start ends an unfinished message",
         {{0xF0, 0x01}, {0xF0, 0x02, 0xF7}},
         {{0xF0, 0x01}, {0xF0, 0x02, 0xF7}}},
        {"stray data and a lone end are ignored", {{0x01, 0xF7, 0x02}}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Assemble(c.events), c.messages) << c.what;
}

TEST(SysExAssembler, OversizedMessageArrivesInOrderedPieces) {
    // The first piece is filled to kCapacity and the last ten bytes follow. Neither piece gets an
    // extra F0 or F7, so plain joining restores the input.
    Bytes big(SysExAssembler::kCapacity + 10, 0x11);
    big.front() = 0xF0;
    big.back() = 0xF7;
    const auto out = Assemble({big});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].size(), SysExAssembler::kCapacity);
    EXPECT_EQ(out[1].size(), 10u);
    Bytes joined = out[0];
    joined.insert(joined.end(), out[1].begin(), out[1].end());
    EXPECT_EQ(joined, big);
}

}  // namespace
}  // namespace rqt60
