/*
 * Maps the signal that stopped a run to its exit status and message, and the last stage reached to
 * the device's state and the words for it.
 */
#include "cli/stop_report.h"

#include <csignal>

#include "cli/cli_runner.h"
#include "cli/cli_texts.h"
#include "update/message_texts.h"

namespace rqt60 {

int StoppedExit(int signal) {
    return signal == SIGTERM ? CliExit::kTerminated : CliExit::kInterrupted;
}

std::string StoppedLine(int signal, std::string_view deviceState) {
    return FormatText(kStoppedRunFormat,
                      {signal == SIGTERM ? kTerminatedText : kInterruptedText, deviceState});
}

DeviceState StateAfterStop(CliCommand command, std::optional<RunStage> reached) {
    // A run that reached no stage has changed nothing, and a stage other than Compare and
    // UpdateMode counts as a partial write.
    if (command != CliCommand::Update || !reached || *reached == RunStage::Compare)
        return DeviceState::Unchanged;
    return *reached == RunStage::UpdateMode ? DeviceState::UpdateMode : DeviceState::Incomplete;
}

std::string_view DeviceStateText(DeviceState state) {
    switch (state) {
        case DeviceState::UpdateMode:
            return kDeviceInUpdateModeText;
        case DeviceState::Incomplete:
            return kDevicePartlyWrittenText;
        default:
            return kDeviceUnchangedText;
    }
}

}  // namespace rqt60
