// rqt60-cli's firmware: the images built in or loaded with --firmware DIR, what --version says
// about them, and the refusal to write generated test images to a device nobody said could
// take them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/cli_options.h"
#include "midi/midi_system.h"
#include "update/firmware_set.h"

namespace rqt60 {

inline constexpr std::string_view kCliFirmwareNeededText = "--firmware needs a folder";
inline constexpr std::string_view kCliAllowTestFirmwareUpdateOnlyText =
    "--allow-test-firmware goes with update only";
inline constexpr std::string_view kTestFirmwareRefusedText =
    "the firmware to write is a generated TEST FIRMWARE image, fit for a simulated device only; "
    "nothing was sent";
inline constexpr std::string_view kTestFirmwareAllowNote =
    "to write it anyway (to rqt60-sim, say) add --allow-test-firmware; --simulate needs nothing; "
    "a device needs the vendor's images (--firmware DIR)";

// The images --firmware names, else the built-in ones. Nothing when a folder's image is missing
// or fails a check, with the reason in *error.
std::optional<FirmwareSet> LoadCliFirmware(const CliOptions& options, std::string* error);

// True when the run would write a generated test image to a device without
// --allow-test-firmware. The in-process device (--simulate: a system of no backend) takes any
// image.
bool RefusesTestFirmware(const CliOptions& options, const FirmwareSet& firmware,
                         const MidiSystem& system);

// --version: the program's line, then the images' (FirmwareVersionLines).
std::string CliVersionText(const FirmwareSet& firmware);

}  // namespace rqt60
