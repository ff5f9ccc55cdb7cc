// The backend this build has on Windows: WinMM. It cannot make ports of its own, so the
// simulator is a Linux program.
#include <array>

#include "midi/midi_backends.h"
#include "midi/winmm/winmm_midi_system.h"

namespace rqt60 {
namespace {

std::unique_ptr<MidiSystem> OpenWinMmHost(const std::string&, const MidiOpenLimits&, std::string*,
                                          std::unique_ptr<MidiSystem>*) {
    return std::make_unique<WinMmMidiSystem>();  // always there, answers at once
}

// Windows has a port of its own beside any device ("Microsoft GS Wavetable Synth").
constexpr std::array<MidiBackend, 1> kBackends{{
    {MidiChoice::WinMm, "winmm", "Windows MIDI", "WinMM", true, OpenWinMmHost, nullptr, nullptr},
}};

}  // namespace

std::span<const MidiBackend> MidiBackends() {
    return kBackends;
}

}  // namespace rqt60
