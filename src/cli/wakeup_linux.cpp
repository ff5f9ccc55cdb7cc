/*
 * Keeps a count in a non-blocking eventfd and waits on several such descriptors with poll. Add
 * writes into the kernel's counter, which makes the descriptor readable and so wakes WaitForAny;
 * Take reads it, which returns the sum and sets it back to zero. Two Adds of 1 before a Take thus
 * come back as a single 2.
 */
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "cli/wakeup.h"

namespace rqt60 {

Wakeup::Wakeup() {
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd >= 0) handle_ = fd;
}

Wakeup::~Wakeup() {
    if (ok()) ::close(static_cast<int>(handle_));
}

void Wakeup::Add(uint64_t n) {
    if (!ok()) return;
    [[maybe_unused]] const ssize_t written = ::write(static_cast<int>(handle_), &n, sizeof n);
}

uint64_t Wakeup::Take() {
    uint64_t count = 0;
    if (!ok() || ::read(static_cast<int>(handle_), &count, sizeof count) != sizeof count) return 0;
    return count;
}

int WaitForAny(std::initializer_list<Waitable> handles,
               std::optional<std::chrono::milliseconds> limit) {
    std::vector<pollfd> fds;
    // Skipped handles still use up a position: for {kNoWaitable, h} the answer is 1, not 0.
    std::vector<int> positions;
    int position = 0;
    for (const Waitable h : handles) {
        if (h != kNoWaitable) {
            fds.push_back({static_cast<int>(h), POLLIN, 0});
            positions.push_back(position);
        }
        ++position;
    }
    // A signal's interruption restarts the wait with the whole limit: the limit paces a note, no
    // deadline hangs on it.
    const int timeout = limit ? static_cast<int>(std::max<int64_t>(limit->count(), 0)) : -1;
    for (;;) {
        const int n = ::poll(fds.data(), fds.size(), timeout);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 && limit) return kWaitTimedOut;
        if (n <= 0) return -1;
        // When several are ready, the earliest in the caller's list wins.
        for (size_t i = 0; i < fds.size(); ++i)
            if (fds[i].revents & POLLIN) return positions[i];
    }
}

}  // namespace rqt60
