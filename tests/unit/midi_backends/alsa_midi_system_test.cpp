// What the ALSA backend does beyond what every MIDI system promises (tests/contract), on a real
// sequencer (in the VM where the machine has none): messages longer than a receiver's pool, a
// stranger's events dropped and counted, a send to a port whose address another client took, and
// clients of one name told apart.
#include "midi/alsa/alsa_midi_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "midi/alsa/alsa_device_ports.h"
#include "support/alsa_client.h"
#include "support/received_messages.h"

namespace rqt60 {
namespace {

using namespace rqt60::testing;

// The names in `names` that begin with `prefix`.
std::vector<std::string> Starting(const std::vector<std::string>& names,
                                  const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& n : names)
        if (n.compare(0, prefix.size(), prefix) == 0) found.push_back(n);
    return found;
}

class AlsaMidiSystemTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        system_ = AlsaMidiSystem::Open(kHost, &error);
        ASSERT_NE(system_, nullptr) << error;
    }

    // A device-like peer: clients named `name` with ports "in" and "out".
    static std::unique_ptr<AlsaDevicePorts> OpenPeer(const std::string& name, Received& into) {
        std::string error;
        auto peer = AlsaDevicePorts::Open(
            name, [&into](std::span<const uint8_t> m) { into.Add(m); }, &error);
        EXPECT_NE(peer, nullptr) << error;
        return peer;
    }

    static constexpr const char* kHost = "rqt60-alsa-test";
    std::unique_ptr<AlsaMidiSystem> system_;
};

// The longest message either end holds whole, both ways: longer than a receiver's input pool,
// so the pieces are read while they arrive.
TEST_F(AlsaMidiSystemTest, SixtyFourKibibytesBothWays) {
    Received atPeer, atHost;
    auto peer = OpenPeer("rqt60 peer", atPeer);
    ASSERT_NE(peer, nullptr);
    auto out = system_->OpenOutput(Starting(system_->OutputPortNames(), "rqt60 peer:in ").at(0));
    auto in = system_->OpenInput(Starting(system_->InputPortNames(), "rqt60 peer:out ").at(0),
                                 [&](std::span<const uint8_t> m) { atHost.Add(m); });
    ASSERT_NE(out, nullptr);
    ASSERT_NE(in, nullptr);
    Bytes big = SysEx(64 * 1024, 0x00);
    for (size_t i = 1; i + 1 < big.size(); ++i) big[i] = static_cast<uint8_t>(i % 127);
    const uint64_t troubleBefore = system_->TroubleCount();
    std::string error;
    ASSERT_EQ(out->Send(big, &error), 1) << error;
    ASSERT_EQ(peer->Send(big, &error), 1) << error;
    EXPECT_EQ(atPeer.WaitFor(1, std::chrono::seconds(10)), std::vector<Bytes>{big});
    EXPECT_EQ(atHost.WaitFor(1, std::chrono::seconds(10)), std::vector<Bytes>{big});
    EXPECT_EQ(system_->TroubleCount(), troubleBefore);
}

// Only the device speaks on our input. A stranger cannot connect to our port, and what it sends
// straight to it, by address, is dropped and counted as trouble: forged acknowledgements never
// reach the listener.
TEST_F(AlsaMidiSystemTest, AStrangersForgedRepliesAreDroppedAndCounted) {
    Received atPeer, atHost;
    auto peer = OpenPeer("rqt60 peer", atPeer);
    ASSERT_NE(peer, nullptr);
    auto in = system_->OpenInput(Starting(system_->InputPortNames(), "rqt60 peer:out ").at(0),
                                 [&](std::span<const uint8_t> m) { atHost.Add(m); });
    ASSERT_NE(in, nullptr);
    AlsaTestClient stranger("rqt60 stranger");
    ASSERT_TRUE(stranger.ok());
    const auto ours = stranger.Port(system_->client(), "in");
    ASSERT_TRUE(ours);
    EXPECT_LT(stranger.Connect(stranger.address(), *ours), 0);

    const uint64_t troubleBefore = system_->TroubleCount();
    const Bytes forgedAck{0xF0, 0x52, 0x00, 0x00, 0x00, 0x00, 0xF7};
    constexpr int kForged = 5;
    for (int i = 0; i < kForged; ++i) ASSERT_EQ(stranger.SendTo(*ours, forgedAck), 0);
    const Bytes reply = SysEx(7, 0x03);
    ASSERT_EQ(peer->Send(reply), 1);  // after the forged ones: they have been read when it comes
    EXPECT_EQ(atHost.WaitFor(1), std::vector<Bytes>{reply});
    EXPECT_EQ(atHost.WaitFor(2, std::chrono::milliseconds(200)).size(), 1u);
    EXPECT_EQ(system_->strangerEventsDropped(), static_cast<uint64_t>(kForged));
    EXPECT_GE(system_->TroubleCount(), troubleBefore + kForged);
}

// The sequencer drops a message to a port that has gone without a word; the output must say so,
// also once a new client with the same name has taken the old one's address.
TEST_F(AlsaMidiSystemTest, ASendAfterTheTargetWentFailsAlsoWhenAnotherTookItsPlace) {
    Received first, second;
    auto peer = OpenPeer("rqt60 peer", first);
    ASSERT_NE(peer, nullptr);
    const auto targets = Starting(system_->OutputPortNames(), "rqt60 peer:in ");
    ASSERT_EQ(targets.size(), 1u);
    auto out = system_->OpenOutput(targets[0]);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->Send(SysEx(6, 0x01)), 1);
    EXPECT_EQ(first.WaitFor(1).size(), 1u);

    peer.reset();
    EXPECT_EQ(out->Send(SysEx(6, 0x01)), 0);
    peer = OpenPeer("rqt60 peer", second);
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(out->Send(SysEx(6, 0x01)), 0);
    EXPECT_EQ(second.WaitFor(1, std::chrono::milliseconds(200)).size(), 0u);
    EXPECT_EQ(system_->OpenOutput("rqt60 peer:in 999:0"), nullptr);
}

// Clients of one name are told apart as the platform the device was made for would: the second
// (by client number) is "NAME (2)", and opening that name reaches the second one only.
TEST_F(AlsaMidiSystemTest, ClientsOfOneNameAreNumberedAndOpenedApart) {
    Received atFirst, atSecond;
    auto first = OpenPeer("rqt60 twin", atFirst);
    auto second = OpenPeer("rqt60 twin", atSecond);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    for (bool outputs : {true, false}) {
        const auto names = outputs ? system_->OutputPortNames() : system_->InputPortNames();
        const auto plain = Starting(names, "rqt60 twin:");
        const auto numbered = Starting(names, "rqt60 twin (2):");
        ASSERT_EQ(plain.size(), 1u) << outputs;
        ASSERT_EQ(numbered.size(), 1u) << outputs;
        // "... client:port": the numbered client comes later.
        const auto client = [](const std::string& n) {
            return std::stoi(n.substr(n.rfind(' ') + 1));
        };
        EXPECT_LT(client(plain[0]), client(numbered[0])) << outputs;
    }

    auto out = system_->OpenOutput(Starting(system_->OutputPortNames(), "rqt60 twin (2):")[0]);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->Send(SysEx(6, 0x02)), 1);
    EXPECT_EQ(atSecond.WaitFor(1).size(), 1u);
    EXPECT_EQ(atFirst.count(), 0u);

    // The first one gone, the second is the only one of its name: presented without a number,
    // so the name it was opened by no longer opens anything.
    first.reset();
    EXPECT_EQ(Starting(system_->OutputPortNames(), "rqt60 twin (2):").size(), 0u);
    EXPECT_EQ(Starting(system_->OutputPortNames(), "rqt60 twin:").size(), 1u);
}

}  // namespace
}  // namespace rqt60
