/*
 * Runs command lines through ParseSimOptions and checks both the kind of result and the SimOptions
 * it fills in. The tests share one helper, which also requires a message for each refusal.
 * Settings of the simulated device land in options.device, while faults land in options.faults,
 * either as plain fields or as entries in its rules list. The defaults are also tried in use: a
 * DeviceModel is built from them, given their fault plan and sent identity requests.
 */
#include "sim/sim_options.h"

#include <gtest/gtest.h>

#include "protocol/messages.h"

namespace rqt60::sim {
namespace {

// The arguments start at the first option, with no program name ahead of them. The message is
// checked only for Bad, and with EXPECT, because ASSERT returns without a value and can't be used
// in a function that returns one.
ParseResult Parse(std::vector<std::string> args, SimOptions& options) {
    std::string error;
    const ParseResult r = ParseSimOptions(args, options, &error);
    if (r == ParseResult::Bad) {
        EXPECT_FALSE(error.empty());
    }
    return r;
}

TEST(SimOptions, BadCommandLinesAreRefused) {
    // Each row must be refused by itself, so a row holds one mistake. Some values sit just past a
    // limit: 16384 is one more than two 7-bit MIDI bytes can carry (127 * 128 + 127 = 16383), and
    // 128 is one more than a single data byte can.
    const std::vector<std::vector<std::string>> bad{
        {"--bogus"},
        {"stray"},
        {"--midi", "oss"},
        {"--midi"},
        {"--family", "16384"},
        {"--member", "-1"},
        {"--main", "1.0"},
        {"--boot", "1.000"},
        {"--latency", "10ms"},
        {"--drop", "x"},
        {"--drop-on", "flash"},
        {"--drop-share", "1.5"},
        {"--error-status", "0"},
        {"--error-status", "128"},
        {"--error-count", "2"},  // no status to answer with
        {"--corrupt-read", "sometimes"},
        {"--trace=yes"},
        {"--name", ""},
        {"--max-read", "16384"},
        {"--ack-only-on", "flash"},
        {"--drop"},         // its value missing
        {"--", "--trace"},  // no options after "--"
        {"--ack", "1"},     // --ack-only, --ack-only-on or --ack-only-skip
        {"-t"},
    };
    // Options are new for each row, so nothing parsed from one row reaches the next. A row needs
    // at least one argument: args[0] labels the failure, and an empty command line parses as Run.
    for (const auto& args : bad) {
        SimOptions options;
        EXPECT_EQ(Parse(args, options), ParseResult::Bad) << args[0];
    }
}

// With no options the simulator is the device, unharmed: found by the device's name, it answers
// as an RQT-60 and takes every request.
TEST(SimOptions, DefaultsAreTheDeviceUnharmed) {
    SimOptions options;
    ASSERT_EQ(Parse({}, options), ParseResult::Run);
    EXPECT_EQ(options.name, "TARN RQT-60");
    DeviceModel model(options.device);
    // Without this call the loop below would say nothing about the default faults.
    model.SetFaultPlan(options.faults);
    const std::vector<uint8_t> identity(kIdentityRequest.begin(), kIdentityRequest.end());
    // One answered request could be luck if a share of them were dropped; a hundred in a row, each
    // with exactly one reply, makes that very unlikely.
    for (int i = 0; i < 100; ++i) {
        const auto replies = model.HandleMessage(identity);
        ASSERT_EQ(replies.size(), 1u);
        // Bytes 6 to 9 are the family and member codes, low seven bits first: 0x72 + 0 * 128 = 114
        // and 6 + 0 * 128 = 6.
        EXPECT_EQ(std::vector<uint8_t>(replies[0].begin() + 6, replies[0].begin() + 10),
                  (std::vector<uint8_t>{0x72, 0x00, 0x06, 0x00}));
    }
    // Help and version decide the result even after another valid option. Only the result is
    // checked, so both calls can share one object.
    SimOptions help;
    EXPECT_EQ(Parse({"--trace", "--help"}, help), ParseResult::Help);
    EXPECT_EQ(Parse({"--trace", "--version"}, help), ParseResult::Version);
}

TEST(SimOptions, CommandLineMapsOntoDeviceAndFaultPlan) {
    SimOptions o;
    ASSERT_EQ(Parse({"--midi=jack",
                     "--name",
                     "TARN RQT-60 (2)",
                     "--family",
                     "115",
                     "--main",
                     "erased",
                     "--sub",
                     "2.01",
                     "--refuse-update-mode",
                     "--drop",
                     "2",
                     "--drop-on",
                     "write",
                     "--drop-skip",
                     "3",
                     "--error-status",
                     "5",
                     "--error-on",
                     "erase",
                     "--error-repeat",
                     "6",
                     "--late",
                     "all",
                     "--late-delay",
                     "40",
                     "--corrupt-read",
                     "truncated",
                     "--drop-share",
                     "0.25",
                     "--seed",
                     "7",
                     "--latency",
                     "12",
                     "--wire-speed",
                     "--dump-flash",
                     "/tmp/f.bin"},
                    o),
              ParseResult::Run);
    EXPECT_EQ(o.midi, MidiChoice::Jack);
    EXPECT_EQ(o.name, "TARN RQT-60 (2)");
    EXPECT_EQ(o.device.family, 115u);
    EXPECT_TRUE(o.device.refuseUpdateMode);
    // "erased" leaves the stamp without a value, while boot, not given here, keeps its default.
    EXPECT_FALSE(o.mainStamp.has_value());
    EXPECT_EQ(o.subStamp, "2.01");
    EXPECT_EQ(o.bootStamp, "1.00");
    // 0.25 is exact in binary, so plain equality holds.
    EXPECT_EQ(o.faults.dropShare, 0.25);
    EXPECT_EQ(o.faults.seed, 7u);
    EXPECT_EQ(o.latency.count(), 12);
    EXPECT_EQ(o.lateDelay.count(), 40);
    EXPECT_TRUE(o.wireSpeed);
    EXPECT_EQ(o.dumpFlash, "/tmp/f.bin");

    // The drop share and seed add no rule. The list has its own order, not the command line's:
    // late comes before error here, though --error-status was given first. The ASSERT also guards
    // the indexing below.
    ASSERT_EQ(o.faults.rules.size(), 4u);
    const FaultRule& drop = o.faults.rules[0];
    EXPECT_EQ(drop.action, FaultRule::Action::Drop);
    EXPECT_EQ(drop.on, RequestKind::Write);
    EXPECT_EQ(drop.count, 2);
    EXPECT_EQ(drop.skip, 3);
    const FaultRule& late = o.faults.rules[1];
    EXPECT_EQ(late.action, FaultRule::Action::Late);
    // "all" is stored as -1, not as a large count.
    EXPECT_EQ(late.count, -1);
    const FaultRule& error = o.faults.rules[2];
    EXPECT_EQ(error.action, FaultRule::Action::StatusThenAnswer);
    EXPECT_EQ(error.on, RequestKind::Erase);
    EXPECT_EQ(error.status, 5);
    EXPECT_EQ(error.repeat, 6);
    const FaultRule& corrupt = o.faults.rules[3];
    EXPECT_EQ(corrupt.action, FaultRule::Action::CorruptRead);
    // No option names the request kind for this fault; it applies to reads by itself.
    EXPECT_EQ(corrupt.on, RequestKind::Read);
    EXPECT_EQ(corrupt.corruption, ReadCorruption::Truncated);
}

TEST(SimOptions, RepeatedRepliesOnOneKind) {
    SimOptions o;
    ASSERT_EQ(Parse({"--repeat", "1", "--repeat-on", "identity", "--repeat-skip=2"}, o),
              ParseResult::Run);
    ASSERT_EQ(o.faults.rules.size(), 1u);
    EXPECT_EQ(o.faults.rules[0].action, FaultRule::Action::Duplicate);
    EXPECT_EQ(o.faults.rules[0].on, RequestKind::Identity);
    EXPECT_EQ(o.faults.rules[0].skip, 2);
    EXPECT_EQ(o.faults.rules[0].count, 1);
}

TEST(SimOptions, ReadLimitAndWritesAcknowledgedWithoutBeingDone) {
    SimOptions o;
    ASSERT_EQ(
        Parse({"--max-read", "4", "--refuse-other-reads", "--ack-only", "1", "--ack-only-skip=511"},
              o),
        ParseResult::Run);
    EXPECT_EQ(o.device.maxReadLength, 4u);
    EXPECT_TRUE(o.device.refuseOtherReads);
    // The two read options change the device settings and add no rule, so the single entry comes
    // from --ack-only. It targets writes although --ack-only-on is not given.
    ASSERT_EQ(o.faults.rules.size(), 1u);
    EXPECT_EQ(o.faults.rules[0].action, FaultRule::Action::AckWithoutDoing);
    EXPECT_EQ(o.faults.rules[0].on, RequestKind::Write);
    EXPECT_EQ(o.faults.rules[0].skip, 511);
    EXPECT_EQ(o.faults.rules[0].count, 1);
}

}  // namespace
}  // namespace rqt60::sim
