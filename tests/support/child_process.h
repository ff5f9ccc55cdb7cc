// A program a test starts and always ends: the destructor stops it (SIGTERM, then SIGKILL), and
// the kernel kills it if the test process dies first, so nothing is ever left running.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace rqt60::testing {

class ChildProcess {
  public:
    // Runs argv[0] (a full path) with the environment of this process plus `extraEnv`
    // ("NAME=value"), its output going to `output`. It gets `deathSignal` when we die.
    ChildProcess(std::vector<std::string> argv, std::vector<std::string> extraEnv = {},
                 std::string output = "/dev/null", int deathSignal = SIGKILL) {
        // Everything the child needs is built before fork: after it only async-signal-safe calls.
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        std::vector<std::string> env(extraEnv);
        for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, deathSignal);
            if (getppid() != parent) _exit(127);
            const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
            }
            execve(args[0], args.data(), envp.data());
            _exit(127);
        }
    }
    ~ChildProcess() { Stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool started() const { return pid_ > 0; }

    // The exit status once it has ended within the limit (waitpid's status), else nullopt.
    std::optional<int> Wait(std::chrono::milliseconds limit) {
        if (status_) return status_;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int status = 0;
            if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = status;
                return status_;
            }
            if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    void Signal(int sig) {
        if (pid_ > 0 && !status_) kill(pid_, sig);
    }

    // Ends it: SIGTERM, and SIGKILL if it is still there after `grace`. Returns the status.
    std::optional<int> Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000)) {
        if (pid_ <= 0) return std::nullopt;
        if (!status_) {
            kill(pid_, SIGTERM);
            if (!Wait(grace)) {
                kill(pid_, SIGKILL);
                Wait(std::chrono::milliseconds(5000));
            }
        }
        return status_;
    }

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace rqt60::testing
