// A private JACK server for one test: `jackd --no-realtime -d dummy` under a name no other run
// uses, made the default for this process, and stopped when the object goes.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "midi/jack/jack_log.h"
#include "support/child_process.h"

namespace rqt60::testing {

class JackServer {
  public:
    static constexpr unsigned kPeriodFrames = 256;
    static constexpr unsigned kSampleRate = 48000;

    // Synchronous mode (-S) makes the server wait for every client each cycle, so a busy machine
    // slows the graph down instead of dropping a late client's MIDI events. The asynchronous
    // default is what users run.
    explicit JackServer(bool synchronous = true) : JackServer(UniqueName(), synchronous) {}
    // The same with a period of its own.
    struct Period {
        unsigned frames;
    };
    JackServer(bool synchronous, Period period)
        : JackServer(UniqueName(), synchronous, period.frames) {}
    // Under a fixed name, for tests that kill or stop their server: the machine's registry
    // holds eight servers, and only a server of the same name reclaims a killed one's place,
    // also after a test process that died before it could.
    JackServer(std::string name, bool synchronous, unsigned periodFrames = kPeriodFrames)
        : name_(std::move(name)), synchronous_(synchronous), periodFrames_(periodFrames) {
        EndLeftover();
        // Clients of this process find the server by this name, and never start one themselves.
        setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        InstallJackLogHooks();
        // The machine allows eight servers at once; when others' tests hold them all, jackd
        // quits at once and a later try may find a free place.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!ready_ && std::chrono::steady_clock::now() < deadline) {
            Start();
            ready_ = WaitUntilAnswering(std::chrono::seconds(10));
            if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    ~JackServer() {
        Stop();
        if (killed_) {
            // A killed jackd leaves its entry in the shared server registry, which holds only
            // eight; a server of the same name reclaims it and gives it back when it stops.
            killed_ = false;
            Start();
            WaitUntilAnswering(std::chrono::seconds(10));
            process_->Stop(std::chrono::seconds(10));
            CloseProbe();
        }
        // Semaphores of clients that outlived the server are left in /dev/shm.
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec)) {
            const std::string file = entry.path().filename().string();
            if (file.rfind("jack_sem.", 0) == 0 &&
                file.find("_" + name_ + "_") != std::string::npos)
                std::filesystem::remove(entry.path(), ec);
        }
    }

    bool ready() const { return ready_; }
    const std::string& name() const { return name_; }
    // A clean stop: clients are told the server is going. On a loaded machine jackd can take
    // seconds to finish notifying its clients.
    void Stop() {
        Resume();  // a paused server would take SIGTERM only once it runs again
        const auto status = process_->Stop(std::chrono::seconds(10));
        // jackd that had to be killed, or that crashed on its way out (it can, when a client
        // vanishes during its shutdown), has not given back its registry entry.
        if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) killed_ = true;
        CloseProbe();
    }
    // A hang: the server stops answering and the graph stands still, until Resume.
    void Pause() { process_->Signal(SIGSTOP); }
    void Resume() { process_->Signal(SIGCONT); }
    // A crash: clients find out when the server's sockets close.
    void Kill() {
        killed_ = true;
        process_->Signal(SIGKILL);
        process_->Wait(std::chrono::seconds(5));
        CloseProbe();
    }

  private:
    // A server of this name that a test process which died left behind (stopped, perhaps, so
    // that the SIGTERM it got when its parent died waits): ended, and its place reclaimed below.
    void EndLeftover() {
        std::error_code ec;
        const std::string wanted =
            std::string("/usr/bin/jackd") + '\0' + "-n" + '\0' + name_ + '\0';
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
            std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
            const std::string text{std::istreambuf_iterator<char>(cmdline), {}};
            if (text.rfind(wanted, 0) != 0) continue;
            const pid_t pid = static_cast<pid_t>(std::stol(entry.path().filename().string()));
            kill(pid, SIGKILL);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (kill(pid, 0) == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            killed_ = true;
        }
        if (killed_) {
            Start();
            WaitUntilAnswering(std::chrono::seconds(10));
            process_->Stop(std::chrono::seconds(10));
            CloseProbe();
            killed_ = false;
        }
    }

    static std::string UniqueName() {
        static std::atomic<int> counter{0};
        return "rqt60-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    }

    // The probe client stays open while the server runs: a client that closes just before the
    // next one opens, or just before the server stops, can leave jackd stuck in a failed
    // notification.
    bool WaitUntilAnswering(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (process_->Wait(std::chrono::milliseconds(0))) return false;  // it quit
            jack_status_t status{};
            probe_ = jack_client_open("rqt60-probe", JackNoStartServer, &status);
            if (probe_ != nullptr) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    void CloseProbe() {
        if (probe_ != nullptr) jack_client_close(probe_);
        probe_ = nullptr;
    }

    void Start() {
        // If this test process dies, jackd gets SIGTERM, so it still leaves the registry clean.
        std::vector<std::string> args{"/usr/bin/jackd", "-n", name_, "--no-realtime", "-t", "5000"};
        if (synchronous_) args.push_back("-S");
        args.insert(args.end(), {"-d", "dummy", "-r", std::to_string(kSampleRate), "-p",
                                 std::to_string(periodFrames_)});
        process_ = std::make_unique<ChildProcess>(
            args, std::vector<std::string>{"JACK_NO_AUDIO_RESERVATION=1"}, "/dev/null", SIGTERM);
    }

    std::string name_;
    bool synchronous_;
    unsigned periodFrames_ = kPeriodFrames;
    std::unique_ptr<ChildProcess> process_;
    jack_client_t* probe_ = nullptr;
    bool ready_ = false;
    bool killed_ = false;
};

}  // namespace rqt60::testing
