// Broken and crowded JACK servers, end to end: rqt60-sim as a separate process, and a host made
// as the programs make theirs (the ports, the listener, a worker running the update, the MIDI
// system's gone notification and trouble count wired to the session), or rqt60-cli itself, on a
// private server that the test crowds, stops or kills. Each ends within its bound, and never in
// a false success.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>

#include "cli/cli_texts.h"
#include "device/device_model.h"
#include "midi/jack/jack_client.h"
#include "midi/jack/jack_midi_system.h"
#include "midi/midi_in_port.h"
#include "midi/midi_out_port.h"
#include "midi/midi_timing.h"
#include "protocol/messages.h"
#include "protocol/reply_listener.h"
#include "support/child_process.h"
#include "support/fast_timing.h"
#include "support/jack_server.h"
#include "support/outcome_display.h"
#include "support/program_run.h"
#include "update/device_link.h"
#include "update/display_surface.h"
#include "update/firmware_image.h"
#include "update/message_texts.h"
#include "update/update_run.h"

namespace rqt60 {
namespace {

using namespace rqt60::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr const char* kDevice = "TARN RQT-60";
constexpr int32_t kPlanLength = 0x1000;
constexpr std::array<UpdatePlanEntry, 2> kSmallPlan{{
    {PlanAction::kErase, static_cast<int32_t>(kMainRegion), kPlanLength, 0},
    {PlanAction::kWrite, static_cast<int32_t>(kMainRegion), kPlanLength, kMainImageId},
}};

std::string ServerName(const char* what) {
    return std::string("rqt60-") + RQT60_JACK_NAME_TAG + "-" + what;
}

// The host side of a program, as the window or the CLI puts it together.
class Host {
  public:
    explicit Host(std::chrono::milliseconds sendLimit = midi_timing::kJackSendLimit) {
        std::string error;
        const auto deadline = Clock::now() + 5s;
        while (!system_ && Clock::now() < deadline) {  // refused for a moment while the
            system_ = JackMidiSystem::Open("rqt60-e2e-host", &error, sendLimit);  // sim registers
            if (!system_) std::this_thread::sleep_for(100ms);
        }
        if (!system_) {
            error_ = error;
            return;
        }
        link_ = std::make_unique<DeviceLink>(*system_);
        system_->SetGoneHandler([this] { link_->MidiSystemGone(); });
    }
    ~Host() {
        Interrupt();
        if (system_) system_->SetGoneHandler(nullptr);
    }

    // Waits for the simulator's ports, then starts the listener and opens both.
    bool Open() {
        if (!system_) return false;
        const std::string inName = std::string(kDevice) + ":out";
        const std::string outName = std::string(kDevice) + ":in";
        const auto deadline = Clock::now() + 10s;
        while (FindPortByName(system_->InputPortNames(), inName, "input", nullptr) < 0 ||
               FindPortByName(system_->OutputPortNames(), outName, "output", nullptr) < 0) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(10ms);
        }
        link_->StartListener();
        return link_->OpenPortsToDevice(outName, inName) == 0;
    }

    // Runs the update on a worker of its own.
    void Start(const UpdateTiming& timing, bool verify) {
        timing_ = timing;
        link_->BeginRun();
        UpdateContext context = link_->Context(display, timing_);
        context.device.plan = kSmallPlan;
        context.verify = verify;
        worker_ = std::thread([this, context] {
            UpdateThreadProc(context);
            {
                std::lock_guard lock(doneMutex_);
                done_ = true;
            }
            doneChanged_.notify_all();
        });
    }
    bool WaitDone(std::chrono::milliseconds limit) {
        std::unique_lock lock(doneMutex_);
        return doneChanged_.wait_for(lock, limit, [this] { return done_; });
    }

    // What Ctrl+C and closing the window do: the link's close, then the worker joined.
    void Interrupt() {
        if (link_) link_->Close();
        if (worker_.joinable()) worker_.join();
    }

    // What a program does last: the MIDI system's close, within the bound. On false the program
    // would end now; the test keeps the system until its server runs again (Release).
    bool CloseWithin(std::chrono::milliseconds bound) {
        system_->SetGoneHandler(nullptr);
        return system_->CloseWithin(bound);
    }

    JackMidiSystem& system() { return *system_; }
    const std::string& error() const { return error_; }
    OutcomeDisplay display;

  private:
    std::unique_ptr<JackMidiSystem> system_;
    std::string error_;
    UpdateTiming timing_;
    std::unique_ptr<DeviceLink> link_;
    std::thread worker_;
    std::mutex doneMutex_;  // guards done_
    std::condition_variable doneChanged_;
    bool done_ = false;
};

UpdateTiming TransportTiming() {
    UpdateTiming t = rqt60::testing::ShortTiming(
        {.wait = 2000ms, .readWait = 2000ms, .writeWait = 300ms, .pause = 10ms});
    // A real transport's read-back keeps the built-in wait, which grows with the bytes read.
    t.verifyReadWait = kBuiltInTiming.verifyReadWait;
    t.verifyReadWaitPerKiB = kBuiltInTiming.verifyReadWaitPerKiB;
    return t;
}

class JackRobustness : public ::testing::Test {
  protected:
    explicit JackRobustness(const char* server, bool synchronous = true)
        : server_(ServerName(server), synchronous) {}

    void SetUp() override {
        ASSERT_TRUE(server_.ready()) << "jackd did not start";
        dir_ = fs::temp_directory_path() /
               ("rqt60-robust-e2e-" + std::to_string(getpid()) + "-" + server_.name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    void StartSim(std::vector<std::string> args = {}) {
        args.insert(args.begin(), {RQT60_SIM_PATH, "--midi", "jack", "--name", kDevice, "--trace",
                                   "--dump-flash", (dir_ / "flash.bin").string()});
        sim_ = std::make_unique<ChildProcess>(args, std::vector<std::string>{},
                                              (dir_ / "sim.log").string());
        // A CLI started before the ports are there finds none (--port names them outright).
        ASSERT_TRUE(SimLogShows(" ready on jack", 30s)) << SimLog();
    }
    // Ends the simulator, which writes its flash on the way out; true when the first 4 KiB of
    // MAIN hold the image.
    bool SimFlashHoldsTheImage() {
        sim_->Stop();
        std::ifstream file(dir_ / "flash.bin", std::ios::binary);
        const std::string flash{std::istreambuf_iterator<char>(file), {}};
        const auto image = LoadFirmwareImage(kMainImageId);
        return flash.size() == kFlashSize &&
               std::equal(image->bytes.begin(), image->bytes.begin() + kPlanLength,
                          reinterpret_cast<const uint8_t*>(flash.data()) + kMainRegion);
    }
    std::string SimLog() { return ReadFile(dir_ / "sim.log"); }

    // rqt60-cli update on the simulator's ports, its stdout and stderr in cli.log.
    void StartCliUpdate() {
        cli_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{RQT60_CLI_PATH, "update", "--allow-test-firmware", "--midi",
                                     "jack", "--port", std::string(kDevice) + ":in"},
            std::vector<std::string>{}, (dir_ / "cli.log").string());
    }
    std::string CliLog() { return ReadFile(dir_ / "cli.log"); }
    // Waits until the simulator's trace holds `text`.
    bool SimLogShows(const std::string& text, std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        while (SimLog().find(text) == std::string::npos) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    JackServer server_;
    fs::path dir_;
    std::unique_ptr<ChildProcess> sim_;
    std::unique_ptr<ChildProcess> cli_;
};

constexpr const char* kWriteRequestTrace = " bytes F0 52 00 00 02 ";  // a WriteRequest

// The exit status of a process that ended, or -1.
int ExitStatus(const std::optional<int>& status) {
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

// A stranger on the same server connects to the host's input again and again and floods it: with
// forged acknowledgements (which, taken for the device's, would pass every write without a
// read-back) or with requests for answers (which once stalled the run). The host undoes each
// connection, takes nothing from the stranger, and the run completes with the image in flash.
class ForeignClient : public JackRobustness, public ::testing::WithParamInterface<int> {
  protected:
    ForeignClient() : JackRobustness("foreign") {}
};

TEST_P(ForeignClient, IsIgnoredAndDoesNotStallTheRun) {
    const std::vector<std::vector<uint8_t>> floods[] = {
        {{0xF0, 0x52, 0x00, 0x00, 0x00, 0x00, 0xF7}},  // forged acknowledgements
        {{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7}, {0xF0, 0x52, 0x00, 0x00, 0x05, 0xF7}},
    };
    const auto& flood = floods[GetParam()];
    StartSim();
    Host host;
    ASSERT_TRUE(host.Open()) << host.error();

    std::string error;
    JackClient::Options options;
    options.clientName = "stranger";
    auto stranger = JackClient::Open(options, &error);
    ASSERT_NE(stranger, nullptr) << error;
    std::atomic<bool> stop{false};
    std::thread flooder([&] {
        const std::string hostIn = "rqt60-e2e-host:in";
        auto reconnected = Clock::now() - 1s;
        for (size_t i = 0; !stop; ++i) {
            if (Clock::now() - reconnected > 100ms &&
                !jack_port_connected_to(stranger->outPort(), hostIn.c_str())) {
                jack_connect(stranger->handle(), jack_port_name(stranger->outPort()),
                             hostIn.c_str());
                reconnected = Clock::now();
            }
            stranger->Post(flood[i % flood.size()]);
            std::this_thread::sleep_for(1ms);  // the stranger's pace: a thousand a second
        }
    });

    // Without the read-back: only the write's own acknowledgements can prove it.
    host.Start(TransportTiming(), false);
    const bool ended = host.WaitDone(60s);
    stop = true;
    flooder.join();
    ASSERT_TRUE(ended) << "the run stalled";
    EXPECT_TRUE(host.display.completed()) << ::testing::PrintToString(host.display.errors());
    EXPECT_GE(host.system().foreignConnectionsUndone(), 1u);
    host.Interrupt();
    EXPECT_TRUE(host.CloseWithin(midi_timing::kCloseBound));
    stranger.reset();
    EXPECT_TRUE(SimFlashHoldsTheImage()) << SimLog().substr(0, 3000);
}

INSTANTIATE_TEST_SUITE_P(Floods, ForeignClient, ::testing::Values(0, 1));

// The server stops (SIGSTOP) in the middle of the write: the run ends by its own time-out, and
// closing the program then waits for nothing past its bound.
class StoppedServer : public JackRobustness {
  protected:
    StoppedServer() : JackRobustness("stopped") {}
};

TEST_F(StoppedServer, RunTimesOutAndTheExitStaysWithinItsBound) {
    StartSim();
    Host host(300ms);  // a short send limit: every send into the stopped graph fails after it
    ASSERT_TRUE(host.Open()) << host.error();
    UpdateTiming timing = TransportTiming();
    timing.writeSendsPerBlock = 3;
    host.display.onStatus = [&](const std::string& status) {
        if (status == FormatText(MessageText(Text::kDataTransmit), {1280, kPlanLength}))
            server_.Pause();
    };
    host.Start(timing, true);
    // Three sends of one block, each failing after the send limit and then waiting out its own.
    ASSERT_TRUE(host.WaitDone(10s));
    EXPECT_EQ(host.display.errors(), std::vector<int>{Text::kTimeOut4});

    const auto exitStart = Clock::now();
    host.Interrupt();
    EXPECT_FALSE(host.CloseWithin(midi_timing::kCloseBound));  // the server cannot close it
    EXPECT_LT(Clock::now() - exitStart, midi_timing::kCloseBound + 500ms);
    server_.Resume();
    EXPECT_TRUE(host.CloseWithin(10s));
}

// Ctrl+C while the stopped server holds a send: the send ends with its port, and the program
// could end within 2 s.
TEST_F(StoppedServer, InterruptEndsWithinTwoSeconds) {
    StartSim();
    Host host;  // the built-in 2 s send limit
    ASSERT_TRUE(host.Open()) << host.error();
    std::atomic<bool> paused{false};
    host.display.onStatus = [&](const std::string& status) {
        if (status == FormatText(MessageText(Text::kDataTransmit), {1280, kPlanLength})) {
            server_.Pause();
            paused = true;
        }
    };
    host.Start(TransportTiming(), true);
    const auto deadline = Clock::now() + 10s;
    while (!paused && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(paused);
    std::this_thread::sleep_for(50ms);  // the worker is in its send to the stopped graph

    const auto interrupted = Clock::now();
    host.Interrupt();
    EXPECT_FALSE(host.CloseWithin(midi_timing::kCloseBound));
    EXPECT_LT(Clock::now() - interrupted, 2s);
    EXPECT_TRUE(host.display.errors().empty());  // a close shows nothing
    server_.Resume();
    EXPECT_TRUE(host.CloseWithin(10s));
}

// The same through rqt60-cli: Ctrl+C while the stopped server holds its send. The program cannot
// close its client, says so, and ends within 2 s with Ctrl+C's status.
TEST_F(StoppedServer, CliInterruptedEndsWithinTwoSecondsWithItsStatus) {
    StartSim();
    StartCliUpdate();
    ASSERT_TRUE(SimLogShows(kWriteRequestTrace, 30s)) << CliLog() << SimLog().substr(0, 3000);
    server_.Pause();
    std::this_thread::sleep_for(100ms);  // the CLI's worker is in a send to the stopped graph

    const auto interrupted = Clock::now();
    cli_->Signal(SIGINT);
    const std::optional<int> status = cli_->Wait(5s);
    EXPECT_LT(Clock::now() - interrupted, 2s);
    server_.Resume();
    EXPECT_EQ(ExitStatus(status), 130) << CliLog();
    const std::string log = CliLog();
    EXPECT_NE(log.find("update --force` to write it whole"), std::string::npos) << log;
    EXPECT_NE(log.find(kMidiSystemHangsText), std::string::npos) << log;
    EXPECT_EQ(log.find("Version update completed."), std::string::npos) << log;
}

// Another client stalls a synchronous graph: Ctrl+C ends within 2 s, though the server would
// take until its client time-out to let the host's client go.
class StalledGraph : public JackRobustness {
  protected:
    StalledGraph() : JackRobustness("stalled") {}
};

TEST_F(StalledGraph, InterruptEndsWithinTwoSeconds) {
    StartSim();
    Host host;
    ASSERT_TRUE(host.Open()) << host.error();
    host.Start(TransportTiming(), true);

    jack_status_t status{};
    jack_client_t* staller = jack_client_open("staller", JackNoStartServer, &status);
    ASSERT_NE(staller, nullptr);
    static std::atomic<bool> release{false};
    release = false;
    jack_set_process_callback(
        staller,
        [](jack_nframes_t, void*) {
            while (!release) std::this_thread::sleep_for(1ms);  // the fault: a client that hangs
            return 0;
        },
        nullptr);
    ASSERT_EQ(jack_activate(staller), 0);
    std::this_thread::sleep_for(100ms);  // the graph stands, the run waits in it

    const auto interrupted = Clock::now();
    host.Interrupt();
    const bool closed = host.CloseWithin(midi_timing::kCloseBound);
    EXPECT_LT(Clock::now() - interrupted, 2s);
    release = true;
    if (!closed) {
        EXPECT_TRUE(host.CloseWithin(10s));
    }
    jack_client_close(staller);
}

// The server dies while the host waits for an erase (whose answer the simulator loses): the wait
// ends at once with the text of its own, not after the erase's 30 s as a device time-out.
class KilledServer : public JackRobustness {
  protected:
    KilledServer() : JackRobustness("killed") {}
};

TEST_F(KilledServer, EndsTheWaitAtOnceSayingSo) {
    StartSim({"--drop", "1", "--drop-on", "erase"});
    Host host;
    ASSERT_TRUE(host.Open()) << host.error();
    UpdateTiming timing = TransportTiming();
    timing.eraseWait = kBuiltInTiming.eraseWait;
    std::atomic<int> erasing{0};
    host.display.onStatus = [&](const std::string& status) {
        if (status == MessageText(Text::kErasing)) ++erasing;
    };
    host.Start(timing, true);
    const auto deadline = Clock::now() + 10s;
    while (erasing < 2 && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
    ASSERT_GE(erasing, 2);  // the update mode's, then the first erase's

    const auto killed = Clock::now();
    server_.Kill();
    ASSERT_TRUE(host.WaitDone(10s)) << "still waiting for the erase";
    EXPECT_LT(Clock::now() - killed, 5s);
    EXPECT_EQ(host.display.errors(), std::vector<int>{Text::kMidiSystemGone});
    EXPECT_FALSE(host.system().alive());
    host.Interrupt();
    EXPECT_TRUE(host.CloseWithin(midi_timing::kCloseBound));
}

// The same through rqt60-cli: the server dies while the CLI waits for a lost erase's answer. It
// says the MIDI system has gone away at once, not a device time-out 30 s later, and fails.
TEST_F(KilledServer, CliSaysSoAndFails) {
    StartSim({"--drop", "1", "--drop-on", "erase"});
    StartCliUpdate();
    ASSERT_TRUE(SimLogShows(" F0 52 00 00 0A ", 30s)) << CliLog() << SimLog().substr(0, 3000);
    std::this_thread::sleep_for(100ms);

    const auto killed = Clock::now();
    server_.Kill();
    const std::optional<int> status = cli_->Wait(10s);
    EXPECT_LT(Clock::now() - killed, 5s);
    EXPECT_EQ(ExitStatus(status), 1) << CliLog();
    const std::string log = CliLog();
    EXPECT_NE(log.find("error: The MIDI system has gone away."), std::string::npos) << log;
    EXPECT_EQ(log.find("Time out"), std::string::npos) << log;
}

// The device's program ends (its ports go) while the CLI waits for a lost erase's answer: the
// port's unregistration ends the run at once, saying the device has gone.
class DeviceGone : public JackRobustness {
  protected:
    DeviceGone() : JackRobustness("device-gone") {}
};

TEST_F(DeviceGone, CliSaysSoAtOnce) {
    StartSim({"--drop", "1", "--drop-on", "erase"});
    StartCliUpdate();
    ASSERT_TRUE(SimLogShows(" F0 52 00 00 0A ", 30s)) << CliLog() << SimLog().substr(0, 3000);
    const auto gone = Clock::now();
    sim_->Stop();
    const std::optional<int> status = cli_->Wait(10s);
    EXPECT_LT(Clock::now() - gone, 2s);
    EXPECT_EQ(ExitStatus(status), 1) << CliLog();
    const std::string log = CliLog();
    EXPECT_NE(log.find("error: The device has gone away."), std::string::npos) << log;
    EXPECT_EQ(log.find("Time out"), std::string::npos) << log;
}

// A server that is stopped when the CLI starts never answers its open; Ctrl+C ends the wait at
// once instead of after its limit.
TEST_F(StoppedServer, CtrlCEndsTheWaitForTheServerAtOnce) {
    server_.Pause();
    // A background job inherits SIGINT ignored; the CLI must get it as from a terminal.
    struct sigaction previous {};
    sigaction(SIGINT, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) signal(SIGINT, SIG_DFL);
    StartCliUpdate();
    std::this_thread::sleep_for(300ms);  // into its wait for the server
    const auto interrupted = Clock::now();
    cli_->Signal(SIGINT);
    const std::optional<int> status = cli_->Wait(5s);
    EXPECT_LT(Clock::now() - interrupted, 1s);  // not the 3 s limit
    const std::string log = CliLog();
    EXPECT_EQ(ExitStatus(status), 130) << log;
    EXPECT_NE(log.find("The run was interrupted. Nothing was changed on the device."),
              std::string::npos)
        << log;
    server_.Resume();
}

}  // namespace
}  // namespace rqt60
