/*
 * Runs jack_client_open as a queued request while the caller polls an eventfd the request writes
 * once the open returns. The client travels through `late` and the status through a shared block,
 * both stored before that write, so a caller woken by it finds them set. After a wait that failed,
 * the interrupt descriptor is polled again to word the reason.
 */
#include "midi/jack/jack_bounded_open.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace rqt60 {

bool OpenJackClientWithin(RequestThread& requests, const std::string& name, jack_options_t flags,
                          const JackOpenWait& wait, std::atomic<jack_client_t*>& late,
                          jack_client_t** client, jack_status_t* status) {
    // The eventfd says the open is done, so the caller can wait for that and the interrupt in one
    // poll. Shared: the request outlives a caller that gave up.
    struct Done {
        int fd = ::eventfd(0, EFD_CLOEXEC);
        std::atomic<jack_status_t> status{};
        ~Done() {
            if (fd >= 0) ::close(fd);
        }
    };
    auto done = std::make_shared<Done>();
    // With no eventfd to poll, the open runs on the caller's thread, without the bound.
    if (done->fd < 0) {
        *client = jack_client_open(name.c_str(), flags, status);
        return true;
    }
    // `late` is captured by reference, so it must outlive the request even after a false return.
    requests.Queue([&late, done, name, flags] {
        jack_status_t s{};
        late.store(jack_client_open(name.c_str(), flags, &s));
        done->status.store(s);
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(done->fd, &one, sizeof one);
    });
    pollfd fds[2] = {{done->fd, POLLIN, 0}, {wait.interruptFd, POLLIN, 0}};
    const auto deadline = std::chrono::steady_clock::now() + wait.limit;
    for (;;) {
        // Taken afresh after an EINTR: 300 ms into a 2000 ms limit, 1700 remain.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A negative timeout would make poll wait without end, hence the floor of 0.
        const int n = ::poll(fds, wait.interruptFd >= 0 ? 2 : 1,
                             static_cast<int>(std::max<int64_t>(left.count(), 0)));
        if (n < 0 && errno == EINTR) continue;
        // Tested first, so a finished open wins over a simultaneous interrupt.
        if (n > 0 && (fds[0].revents & POLLIN)) break;
        return false;  // out of time, interrupted, or a failed poll
    }
    *client = late.exchange(nullptr);
    *status = done->status.load();
    return true;
}

std::string JackNoAnswerText(const JackOpenWait& wait) {
    const bool interrupted = wait.interruptFd >= 0 && [&] {
        pollfd p{wait.interruptFd, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }();
    if (interrupted) return "JACK: interrupted while waiting for the server to answer";
    char limit[32];
    std::snprintf(limit, sizeof limit, "%.1f s", wait.limit.count() / 1000.0);
    return std::string("JACK: the server does not answer (nothing within ") + limit + "; stopped?)";
}

}  // namespace rqt60
