#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "cli/interrupt_watch.h"

namespace rqt60 {

struct InterruptWatch::State {
    sigset_t previousMask{};
    int fd = -1;
    struct sigaction previousHangUp {};
    struct sigaction previousPipe {};
};

InterruptWatch::InterruptWatch() : state_(std::make_unique<State>()) {
    // A lost terminal (SIGHUP: the SSH session dropped) or a reader that went (SIGPIPE: `| head`)
    // is no request to stop: ended by it, a run leaves the device half written. The run goes on to
    // its end, its output dropped where it can no longer go; Ctrl+C and SIGTERM still stop it.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGHUP, &ignore, &state_->previousHangUp);
    sigaction(SIGPIPE, &ignore, &state_->previousPipe);
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigaddset(&interrupt, SIGTERM);
    if (pthread_sigmask(SIG_BLOCK, &interrupt, &state_->previousMask) != 0) return;
    state_->fd = signalfd(-1, &interrupt, SFD_CLOEXEC | SFD_NONBLOCK);
    // Without the descriptor Ctrl+C and SIGTERM must at least still end the program.
    if (state_->fd < 0) pthread_sigmask(SIG_SETMASK, &state_->previousMask, nullptr);
}

InterruptWatch::~InterruptWatch() {
    sigaction(SIGHUP, &state_->previousHangUp, nullptr);
    sigaction(SIGPIPE, &state_->previousPipe, nullptr);
    if (state_->fd >= 0) {
        // Take the signals already accounted for, so unblocking does not deliver them again.
        signalfd_siginfo info;
        while (read(state_->fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
        close(state_->fd);
        pthread_sigmask(SIG_SETMASK, &state_->previousMask, nullptr);
    }
}

Waitable InterruptWatch::handle() const {
    return state_->fd >= 0 ? state_->fd : kNoWaitable;
}

int InterruptWatch::TakeSignal() {
    signalfd_siginfo info{};
    if (state_->fd >= 0 &&
        read(state_->fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info) &&
        info.ssi_signo == SIGTERM)
        return SIGTERM;
    return SIGINT;
}

}  // namespace rqt60
