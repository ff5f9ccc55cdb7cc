/*
 * Keeps one kernel thread id per kind of libjack thread, and learns that a thread has ended by
 * polling until its entry under /proc/self/task disappears or the deadline, shared by all of them,
 * passes.
 */
#include "midi/jack/jack_thread_watch.h"

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "midi/midi_timing.h"

namespace rqt60 {

void JackThreadWatch::Note(Thread which) {
    ids_[which].store(gettid(), std::memory_order_release);
}

void JackThreadWatch::NoteProcessThread(void* watch) {
    static_cast<JackThreadWatch*>(watch)->Note(kProcessThread);
}

void JackThreadWatch::AwaitEnded() const {
    const auto deadline = std::chrono::steady_clock::now() + midi_timing::kJackThreadsEndLimit;
    for (const auto& id : ids_) {
        const pid_t tid = id.load(std::memory_order_acquire);
        // Waiting for the calling thread itself could only run out the deadline.
        if (tid == 0 || tid == gettid()) continue;
        const std::string task = "/proc/self/task/" + std::to_string(tid);
        while (::access(task.c_str(), F_OK) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace rqt60
