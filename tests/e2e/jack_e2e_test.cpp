// End to end over real JACK ports: a private jackd, rqt60-sim as a separate process, and a host
// made of CMidiOutPort, CMidiInPort and the reply listener, as the updater is.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "device/device_model.h"
#include "midi/midi_backends.h"
#include "midi/midi_system.h"
#include "protocol/messages.h"
#include "support/child_process.h"
#include "support/jack_server.h"
#include "update/device_link.h"

namespace rqt60 {
namespace {

using namespace rqt60::testing;
using namespace std::chrono_literals;

int FindPort(const std::vector<std::string>& names, const std::string& part) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].find(part) != std::string::npos) return static_cast<int>(i);
    return -1;
}

class JackEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.ready()) << "jackd did not start";
        dump_ = std::filesystem::temp_directory_path() /
                ("rqt60-e2e-flash-" + std::to_string(getpid()) + ".bin");
        std::filesystem::remove(dump_);
    }
    void TearDown() override { std::filesystem::remove(dump_); }

    std::unique_ptr<ChildProcess> StartSim(std::vector<std::string> args) {
        args.insert(args.begin(),
                    {RQT60_SIM_PATH, "--midi", "jack", "--dump-flash", dump_.string()});
        return std::make_unique<ChildProcess>(args);
    }

    // Waits until the simulator's ports show; the full name of each direction's port, or "".
    std::pair<std::string, std::string> WaitForDevice(MidiSystem& system, const std::string& name) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            const auto ins = system.InputPortNames();
            const auto outs = system.OutputPortNames();
            const int in = FindPort(ins, name);
            const int out = FindPort(outs, name);
            if (in >= 0 && out >= 0) return {ins[in], outs[out]};
            if (std::chrono::steady_clock::now() > deadline) return {};
            std::this_thread::sleep_for(10ms);
        }
    }

    // Opening can be refused for a moment while the simulator registers with the same server
    // on a loaded machine; a real absence still fails after the limit.
    std::unique_ptr<MidiSystem> OpenJack(std::string* error) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        for (;;) {
            auto system = OpenMidiSystem(MidiChoice::Jack, "rqt60-e2e", error);
            if (system->name() == "jack" || std::chrono::steady_clock::now() > deadline)
                return system;
            std::this_thread::sleep_for(100ms);
        }
    }

    JackServer server_;
    std::filesystem::path dump_;
};

TEST_F(JackEndToEnd, HostIdentifiesSimulatorAndReadsVersionStamp) {
    auto sim = StartSim({"--main", "1.23"});
    std::string error;
    auto system = OpenJack(&error);
    ASSERT_EQ(system->name(), "jack") << error;
    const auto [inName, outName] = WaitForDevice(*system, "TARN RQT-60");
    ASSERT_FALSE(inName.empty());

    DeviceLink link(*system);
    link.StartListener();
    std::string reason;
    ASSERT_EQ(link.OpenPortsToDevice(outName, inName, &reason), 0) << reason;
    UpdateSession& session = link.session();
    CMidiOutPort& out = link.out();

    ASSERT_EQ(SendSysEx(out, kIdentityRequest.data(), kIdentityRequest.size()), 0);
    ASSERT_TRUE(session.replyEvent.Wait(5000ms));
    EXPECT_EQ(session.replyStatus, ReplyStatus::kSuccess);
    EXPECT_EQ(session.deviceFamily, 114);
    EXPECT_EQ(session.deviceMember, 6);

    session.exchange.Begin({Accept::kReadData, 4});
    session.exchange.Arm();
    ASSERT_EQ(SendReadRequest(session, out, kMainRegion + kStampOffset, 4), 0);
    ASSERT_TRUE(session.replyEvent.Wait(5000ms));
    EXPECT_EQ(session.replyStatus, ReplyStatus::kSuccess);
    const auto answer = session.exchange.Answer();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(std::string(answer->data.begin(), answer->data.end()), "1.23");

    link.Close();

    // SIGTERM ends the simulator cleanly, and it leaves its flash behind.
    const auto status = sim->Stop();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    std::ifstream file(dump_, std::ios::binary);
    const std::vector<uint8_t> flash{std::istreambuf_iterator<char>(file), {}};
    ASSERT_EQ(flash.size(), kFlashSize);
    EXPECT_EQ(std::string(flash.begin() + kMainRegion + kStampOffset,
                          flash.begin() + kMainRegion + kStampOffset + 4),
              "1.23");
}

TEST_F(JackEndToEnd, SimulatorEndsWhenTheServerGoes) {
    auto sim = StartSim({});
    std::string error;
    auto system = OpenJack(&error);
    ASSERT_EQ(system->name(), "jack") << error;
    ASSERT_FALSE(WaitForDevice(*system, "TARN RQT-60").first.empty());
    server_.Stop();
    // Well under a second when the machine is idle; sanitizer builds running beside other
    // tests have needed more than five.
    const auto status = sim->Wait(20s);
    ASSERT_TRUE(status.has_value()) << "rqt60-sim kept running without its server";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1);
}

}  // namespace
}  // namespace rqt60
