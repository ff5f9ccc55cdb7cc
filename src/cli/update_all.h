// rqt60-cli update --all: every device found, one per copy name, each in its own copy slot, with
// its own link and worker, all at the same time; a table at the end.
#pragma once

#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/worker_wait.h"
#include "discovery/discovery.h"
#include "midi/midi_system.h"

namespace rqt60 {

struct CopyDiscovery {
    int copy = 0;
    DiscoveryOutcome found;
};

// For each copy whose name some port carries, in copy order: what discovery finds among that
// copy's own ports. Copy 1's own are those carrying the bare name but none of the "(n)" names.
std::vector<CopyDiscovery> DiscoverEveryCopy(const std::vector<std::string>& outputs,
                                             const std::vector<std::string>& inputs);

// 0 when every device found holds the image now, 6 when each held it already (nothing written),
// 1 when any does not; 3 when none was found; 130 or 143
// when interrupted. `listing` is the MIDI system the port lists came from; each device gets a
// client of its own on the same system.
int UpdateAll(const Console& console, MidiSystem& listing, const std::vector<std::string>& outputs,
              const std::vector<std::string>& inputs, const InterruptSource& interrupt);

}  // namespace rqt60
