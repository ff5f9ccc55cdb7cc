// rqt60-cli --json: what each command prints on stdout for programs to read. The README writes
// the schema down; within one "schema" number keys keep their names and meanings, and new keys
// may be added.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/update_record.h"
#include "discovery/discovery.h"
#include "update/display_surface.h"
#include "update/verify_flash.h"

namespace rqt60 {

inline constexpr int kJsonSchema = 1;

// A JSON string of any bytes: quotes, backslashes and control characters escaped, valid UTF-8
// kept, and each byte that is not part of valid UTF-8 (a port name in another encoding)
// replaced by U+FFFD, so that the output always parses.
std::string JsonString(std::string_view bytes);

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

struct VerifyFacts {
    enum class Result { Equal, Differs, Failed, Stopped };
    int copy = 1;
    std::string output;
    std::string input;
    Result result = Result::Failed;
    std::string error;  // Failed: why
    VerifyFindings findings;
};
std::string VerifyJson(const VerifyFacts& facts);

// One device's update; update --all gives every device's in "devices".
std::string UpdateJson(const UpdateRecord& record);
std::string UpdateAllJson(const std::vector<UpdateRecord>& records);

}  // namespace rqt60
