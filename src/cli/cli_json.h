// rqt60-cli --json: what list and version print on stdout for programs to read. The README
// writes the schema down; within one "schema" number keys keep their names and meanings, and new
// keys may be added.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "discovery/discovery.h"
#include "update/display_surface.h"

namespace rqt60 {

inline constexpr int kJsonSchema = 1;

// A JSON string: quotes, backslashes and control characters escaped; `utf8` is already UTF-8.
std::string JsonString(std::string_view utf8);

struct ListFacts {
    int copy = 1;
    std::string pattern;
    std::string midiSystem;
    std::vector<std::string> outputs;
    std::vector<std::string> inputs;
    DiscoveryOutcome found;
};
std::string ListJson(const ListFacts& facts);

// The stamps in the report are the device's bytes, one character each (Latin-1).
std::string VersionJson(int copy, const std::string& output, const std::string& input,
                        const VersionReport& report);

}  // namespace rqt60
