/*
 * Picks the images for a command line run, decides whether they may be written, and words the
 * version text.
 */
#include "cli/cli_firmware.h"

namespace rqt60 {

std::optional<FirmwareSet> LoadCliFirmware(const CliOptions& options, std::string* error) {
    // No folder named: the default set is returned and *error is left as it was.
    if (options.firmwareDir.empty()) return FirmwareSet{};
    return FirmwareSet::LoadFolder(options.firmwareDir, error);
}

bool RefusesTestFirmware(const CliOptions& options, const FirmwareSet& firmware,
                         const MidiSystem& system) {
    // All four conditions must hold, so other commands are not refused here, whatever the images.
    return options.command == CliCommand::Update && !options.allowTestFirmware &&
           system.backend() != nullptr && firmware.WritesTestImage();
}

std::string CliVersionText(const FirmwareSet& firmware) {
    return std::string("rqt60-cli ") + RQT60_VERSION + " (" + firmware.Description() + ")\n" +
           FirmwareVersionLines(firmware);
}

}  // namespace rqt60
