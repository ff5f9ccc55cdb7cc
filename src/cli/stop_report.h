// What rqt60-cli says and returns when Ctrl+C or SIGTERM stops a run: the signal's exit status,
// and the state the run left the device in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/cli_options.h"
#include "update/display_surface.h"

namespace rqt60 {

// 130 for Ctrl+C, 143 for SIGTERM.
int StoppedExit(int signal);
// What stopped the run, then the device's state and what to do.
std::string StoppedLine(int signal, std::string_view deviceState);

// The state a stopped run left the device in, by the last stage it reached: a comparison or a
// version report changes nothing; from the request to enter update mode on, the device is in
// update mode; from the erase on, its MAIN firmware is not complete.
enum class DeviceState { Unchanged, UpdateMode, Incomplete };
DeviceState StateAfterStop(CliCommand command, std::optional<RunStage> reached);
// A single device's state in StoppedLine's words.
std::string_view DeviceStateText(DeviceState state);

}  // namespace rqt60
