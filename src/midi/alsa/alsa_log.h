// alsa-lib prints its errors to stderr unless given a handler; RtMidi prints its own unless
// given an error callback. Both are routed here, so a program prints nothing of theirs.
#pragma once

#include <rtmidi/RtMidi.h>

#include <mutex>
#include <string>

namespace rqt60 {

// Installs alsa-lib's error handler (once per process; safe to call again).
void InstallAlsaErrorHandler();
std::string LastAlsaError();

// Whether the ALSA sequencer can be opened at all. RtMidi reports that failure by printing and
// throwing from its constructor, so we ask first.
bool ProbeAlsaSequencer(std::string* error);

// What RtMidi reported for one of its objects. With an error callback set RtMidi no longer
// throws: failed calls only show up here.
class RtMidiErrors {
  public:
    static void Callback(RtMidiError::Type type, const std::string& text, void* self);
    // Clears the record; Take returns the first error since then ("" if none).
    void Clear();
    std::string Take();

  private:
    std::mutex mutex_;  // guards the fields below; RtMidi may report from its input thread
    bool failed_ = false;
    std::string text_;
};

}  // namespace rqt60
