#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "cli/interrupt_watch.h"

namespace rqt60 {

struct InterruptWatch::State {
    sigset_t previousMask{};
    int fd = -1;
};

InterruptWatch::InterruptWatch() : state_(std::make_unique<State>()) {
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
