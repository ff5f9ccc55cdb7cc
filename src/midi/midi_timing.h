// The MIDI layer's time limits, in one place. They are not beside the procedures' limits
// (update/timing.h) because this layer sits below the procedures and cannot see them; like
// those, they are built in and never read from a setting.
#pragma once

#include <chrono>

namespace rqt60::midi_timing {

using std::chrono::milliseconds;

// The listener's wait for a received message before it looks at its stop flag again.
inline constexpr milliseconds kMessageWait{100};
// A JACK send: normally done within one or two periods; a stalled graph fails it after this.
inline constexpr milliseconds kJackSendLimit{2000};
// The process thread has begun writing a send's message when the limit passes: that takes
// microseconds, so a little longer is enough.
inline constexpr milliseconds kJackSendFinish{100};
// A JACK server's answer to opening a client (MidiOpenLimits::answer): a healthy one answers
// within a fraction of a second, one stopped with SIGSTOP never does.
inline constexpr milliseconds kOpenAnswerLimit{3000};
// The JACK server's answer to a connect; a stopped server fails the open after this.
inline constexpr milliseconds kJackRequestLimit{2000};
// A new connection shows in our client's view of the graph from a later cycle on.
inline constexpr milliseconds kJackGraphLimit{1000};
// What a program gives MidiSystem::CloseWithin when it ends: a healthy JACK server closes a
// client within a few cycles; past this the server is taken for hung and the process ends
// without it, so that Ctrl+C ends within 2 s even on a stalled graph.
inline constexpr milliseconds kCloseBound{1500};
// libjack's own threads end within milliseconds of a server's going; the close of a client of a
// server that has gone waits for them no longer than this (within kCloseBound).
inline constexpr milliseconds kJackThreadsEndLimit{1000};

}  // namespace rqt60::midi_timing
