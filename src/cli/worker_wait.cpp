/*
 * Lets one thread block until enough ends are counted on an eventfd or an interrupt descriptor
 * turns readable.
 */
#include "cli/worker_wait.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace rqt60 {

DoneCounter::DoneCounter() : fd_(::eventfd(0, EFD_CLOEXEC)) {}

DoneCounter::~DoneCounter() {
    if (fd_ >= 0) ::close(fd_);
}

bool InterruptSource::Pending() const {
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

bool WaitForWorkers(const DoneCounter& done, uint64_t workers, const InterruptSource& interrupt) {
    pollfd fds[2] = {{done.fd(), POLLIN, 0}, {interrupt.fd, POLLIN, 0}};
    uint64_t ended = 0;
    while (ended < workers) {
        // Without an interrupt descriptor only the first entry is polled, and the second's
        // `revents` stays 0.
        const int n = ::poll(fds, interrupt.fd >= 0 ? 2 : 1, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return true;  // a failed poll: just join
        // Ends are looked at before the interrupt, so a last end arriving together with a signal
        // still gives true. One read takes all ends counted so far and resets the counter: three
        // workers may show up as 2, then 1.
        if (fds[0].revents & POLLIN) {
            uint64_t count = 0;
            if (::read(done.fd(), &count, sizeof count) == static_cast<ssize_t>(sizeof count))
                ended += count;
            continue;
        }
        if (fds[1].revents & POLLIN) return false;
    }
    return true;
}

}  // namespace rqt60
