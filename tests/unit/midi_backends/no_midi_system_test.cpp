// A machine without a MIDI system: no ALSA sequencer (as here) and no JACK server running.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "midi/midi_backends.h"
#include "midi/midi_system.h"
#include "support/alsa_client.h"

namespace rqt60 {
namespace {

// OpenMidiSystem must not answer null here: it reports the failure through the error text and
// still hands back a system, whose port lists are empty and whose opens return null.
TEST(NoMidiSystem, ZeroPortsOpensFailAndNothingPrinted) {
    // With a sequencer present the Automatic and Alsa rounds could open real ports, so the
    // expectations below would not hold.
    if (testing::HasAlsaSequencer()) GTEST_SKIP() << "this machine has an ALSA sequencer";
    // A server name nobody runs; and no client may start a server.
    setenv("JACK_DEFAULT_SERVER", ("rqt60-none-" + std::to_string(getpid())).c_str(), 1);
    // Both variables are set before the loop because the JACK library takes them from the
    // environment when a client is opened.
    setenv("JACK_NO_START_SERVER", "1", 1);

    for (const MidiChoice choice : {MidiChoice::Automatic, MidiChoice::Alsa, MidiChoice::Jack}) {
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        std::string error;
        auto system = OpenMidiSystem(choice, "rqt60-test", &error);
        ASSERT_NE(system, nullptr);
        std::string openError;
        const bool inputOpened =
            system->OpenInput(
                "TARN RQT-60", [](std::span<const uint8_t>) {}, &openError) != nullptr;
        const bool outputOpened = system->OpenOutput("TARN RQT-60") != nullptr;
        const bool minusOneOpened = system->OpenOutput("") != nullptr;
        const auto inputs = system->InputPortNames();
        const auto outputs = system->OutputPortNames();
        const std::string name = system->name();
        // The system is destroyed while the capture still runs, so anything printed during
        // teardown counts too. The name was copied into a string first, as it is compared after
        // this point.
        system.reset();
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();

        // The enum class has no stream output, so its number goes into each failure message to
        // tell which round failed.
        const int c = static_cast<int>(choice);
        EXPECT_EQ(err, "") << c;
        EXPECT_EQ(out, "") << c;
        EXPECT_EQ(name, "none") << c;
        EXPECT_FALSE(error.empty()) << c;
        EXPECT_TRUE(inputs.empty()) << c;
        EXPECT_TRUE(outputs.empty()) << c;
        EXPECT_FALSE(inputOpened) << c;
        EXPECT_FALSE(outputOpened) << c;
        EXPECT_FALSE(minusOneOpened) << c;
        EXPECT_FALSE(openError.empty()) << c;
    }
}

}  // namespace
}  // namespace rqt60
