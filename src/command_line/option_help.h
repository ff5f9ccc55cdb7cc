// The options' part of a program's --help, laid out from their declarations: each option's
// names and value on the left, its help beside them from a fixed column, a name too long for
// the column alone on its line with the help below.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "command_line/option_reader.h"

namespace rqt60 {

struct OptionHelpLayout {
    bool letters = true;  // a column for the short names ("-i, "), blank for long-only options
    size_t column = 25;   // where the help starts
};

// A word known only at run time (the MIDI systems a build has): `mark` in a value or a help
// text stands for `text`.
struct HelpFill {
    std::string_view mark;
    std::string text;
};

std::string FillHelp(std::string_view text, std::span<const HelpFill> fills);

// One line per line of help, every line ended by '\n'; a heading comes after a blank line.
std::string OptionsHelp(std::span<const OptionSpec> options, const OptionHelpLayout& layout,
                        std::span<const HelpFill> fills = {});

}  // namespace rqt60
