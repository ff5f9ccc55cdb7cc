// What became of one device's update, gathered once for the lines after a run, the table of
// update --all and the JSON alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/device_run.h"
#include "cli/stop_report.h"

namespace rqt60 {

struct UpdateRecord {
    enum class Result {
        Updated,     // written, and read back unless asked not to
        Current,     // the device's MAIN already held the image: nothing written
        Failed,      // `error` says why
        Stopped,     // by Ctrl+C or SIGTERM; `left` is the device's state
        Skipped,     // --all: its copy is running elsewhere (`error`)
        NotUpdated,  // --all: not exactly one device for its copy (`error`: discovery's message)
    };
    // Why an updated device's flash was not verified: asked not to be, or it could not be (the
    // device answers no reads, its read replies all arrived damaged, read replies nobody asked
    // for kept coming).
    enum class Unverified { No, Option, NoReads, DamagedReads, Unsettled };
    static constexpr bool Unreadable(Unverified u) {
        return u != Unverified::No && u != Unverified::Option;
    }

    int copy = 0;
    std::string output;  // the device's ports; empty when none were found
    std::string input;
    Result result = Result::NotUpdated;
    std::string error;
    DeviceState left = DeviceState::Unchanged;
    bool ran = false;  // a run started: bytes and the write's time are known
    int64_t bytes = 0;
    double writeSeconds = 0;        // the write alone, the basis of its rate
    std::optional<double> seconds;  // the whole run, once it ended by itself
    bool verified = false;          // read back (or, for Current, compared) and equal to the image
    Unverified unverified = Unverified::No;
};

// The record of a run that has been joined. `interrupted`: the run was stopped by a signal.
UpdateRecord RecordRun(const DeviceRun& run, bool interrupted, bool verifyAsked);

}  // namespace rqt60
