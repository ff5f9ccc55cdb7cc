#include "cli/interrupt_watch.h"

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace rqt60 {

InterruptWatch::InterruptWatch() {
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigaddset(&interrupt, SIGTERM);
    if (pthread_sigmask(SIG_BLOCK, &interrupt, &previousMask_) != 0) return;
    fd_ = signalfd(-1, &interrupt, SFD_CLOEXEC | SFD_NONBLOCK);
    // Without the descriptor Ctrl+C and SIGTERM must at least still end the program.
    if (fd_ < 0) pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

InterruptWatch::~InterruptWatch() {
    if (fd_ >= 0) {
        // Take the signals already accounted for, so unblocking does not deliver them again.
        signalfd_siginfo info;
        while (read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
        close(fd_);
        pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    }
}

int InterruptWatch::TakeSignal() {
    signalfd_siginfo info{};
    if (fd_ >= 0 && read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info) &&
        info.ssi_signo == SIGTERM)
        return SIGTERM;
    return SIGINT;
}

}  // namespace rqt60
