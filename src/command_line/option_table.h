// How a program declares its options: one entry each, with its names, its value, its help and
// what it does with what it is given. The reader, the --help text and the checks of the man
// pages and shell completions all read these entries, so an option is added in one place.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command_line/option_reader.h"

namespace rqt60 {

// `Line` is what the program's reading of its command line builds.
template <typename Line>
struct Option {
    std::string_view name;   // the long name, without "--"
    char letter = 0;         // the short name; 0: long only
    std::string_view value;  // the value's name in the help ("N", "DIR"); "" when it takes none
    std::string_view help;   // its lines, '\n' between them
    // Takes the value ("" for an option without one) into the line; false: the value is bad.
    bool (*handle)(Line& line, const std::string& value) = nullptr;
    std::string_view heading{};  // when set, the help starts a group with this line before it

    OptionSpec AsOptionSpec() const { return {name, letter, value, help, heading}; }
};

// What the reader and the help see of a program's options, in the same order.
template <typename Line>
std::vector<OptionSpec> OptionSpecs(std::span<const Option<Line>> options) {
    std::vector<OptionSpec> specs;
    specs.reserve(options.size());
    for (const Option<Line>& option : options) specs.push_back(option.AsOptionSpec());
    return specs;
}

}  // namespace rqt60
