// jack_client_open with a bound. A server stopped with SIGSTOP never answers, and libjack waits
// for it without a limit: the open runs on the client's request thread, which the server then
// holds instead of the caller, and the caller waits for its end and for an interrupt in one poll.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <string>

#include "midi/request_thread.h"

namespace rqt60 {

struct JackOpenWait {
    std::chrono::milliseconds limit;
    int interruptFd = -1;  // when readable, the wait ends at once
};

// True once the open has returned (*client, nullptr when it failed, and *status). False when the
// wait ended first: the open still runs on `requests`, and the client it opens arrives in `late`,
// for the close to take.
bool OpenJackClientWithin(RequestThread& requests, const std::string& name, jack_options_t flags,
                          const JackOpenWait& wait, std::atomic<jack_client_t*>& late,
                          jack_client_t** client, jack_status_t* status);

// Why a wait that OpenJackClientWithin gave up on ended: interrupted, or out of time.
std::string JackNoAnswerText(const JackOpenWait& wait);

}  // namespace rqt60
