// libjack's threads that call a client of ours, by kernel thread id. After the server has gone,
// those threads go on using the client after the shutdown callback returned (they clear the
// callback, deactivate, end themselves): closing the client under them frees it while in use. So
// the close waits, within a bound, until every one of them that called us has ended.
//
// Threads: each libjack thread writes its own id (atomic) from its callbacks; the request thread
// reads them all at the close.
#pragma once

#include <sys/types.h>

#include <array>
#include <atomic>

namespace rqt60 {

class JackThreadWatch {
  public:
    enum Thread { kProcessThread, kNotificationThread, kShutdownThread, kThreads };

    // On the libjack thread `which` itself.
    void Note(Thread which);
    // For jack_set_thread_init_callback: libjack's process thread says who it is.
    static void NoteProcessThread(void* watch);
    // Waits, at most midi_timing::kJackThreadsEndLimit in all, until every thread noted (but the
    // caller's own) has ended.
    void AwaitEnded() const;

  private:
    std::array<std::atomic<pid_t>, kThreads> ids_{};  // 0: not seen yet
};

}  // namespace rqt60
