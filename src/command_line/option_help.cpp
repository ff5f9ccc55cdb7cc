/*
 * Lays out help text in two columns from the option specs. OptionsHelp has LeftColumn write the
 * names and value, then sets the help's lines beside them, padding with spaces up to
 * layout.column. Marks are filled in before a line is measured, so a long fill can push the help
 * below.
 */
#include "command_line/option_help.h"

namespace rqt60 {

namespace {

constexpr size_t kIndent = 2;

std::string LeftColumn(const OptionSpec& option, const OptionHelpLayout& layout,
                       std::span<const HelpFill> fills) {
    std::string left(kIndent, ' ');
    // Four blanks match the width of "-i, ", so the long names line up.
    if (layout.letters)
        left += option.letter != 0 ? std::string("-") + option.letter + ", " : "    ";
    left += "--";
    left += option.name;
    if (option.takesValue()) left += " " + FillHelp(option.value, fills);
    return left;
}

}  // namespace

// The search goes on after the inserted text, so a fill whose text holds its own mark does not
// loop; the fills after it do search that text.
std::string FillHelp(std::string_view text, std::span<const HelpFill> fills) {
    std::string filled(text);
    for (const HelpFill& fill : fills)
        for (size_t at = filled.find(fill.mark); at != std::string::npos;
             at = filled.find(fill.mark, at + fill.text.size()))
            filled.replace(at, fill.mark.size(), fill.text);
    return filled;
}

std::string OptionsHelp(std::span<const OptionSpec> options, const OptionHelpLayout& layout,
                        std::span<const HelpFill> fills) {
    std::string text;
    for (const OptionSpec& option : options) {
        if (!option.heading.empty()) text += "\n" + std::string(option.heading) + "\n";
        std::string line = LeftColumn(option, layout, fills);
        const std::string help = FillHelp(option.help, fills);
        if (help.empty()) {
            text += line + "\n";
            continue;
        }
        // At column 25 a left part of 24 characters still leaves one space before the help; one of
        // 25 takes a line of its own.
        if (line.size() + 1 > layout.column) {
            text += line + "\n";
            line.clear();
        }
        size_t from = 0;
        for (;;) {
            const size_t end = help.find('\n', from);
            line.resize(layout.column, ' ');
            line += help.substr(from, end == std::string::npos ? end : end - from);
            text += line + "\n";
            if (end == std::string::npos) break;
            line.clear();
            from = end + 1;
        }
    }
    return text;
}

}  // namespace rqt60
