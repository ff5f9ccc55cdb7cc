#include "cli/console.h"

#include <string>

#include "cli/cli_texts.h"
#include "update/message_texts.h"

namespace rqt60 {

void PrintLine(std::FILE* to, std::string_view text) {
    const std::string line = PlainLine(text) + '\n';
    std::fwrite(line.data(), 1, line.size(), to);
    std::fflush(to);  // in a log that holds stdout and stderr both, lines stay in their order
}

void Console::Error(std::string_view text) const {
    lines.Print(FormatText(kErrorLineFormat, {text}));
}

void Console::Note(std::string_view text) const {
    if (!text.empty()) lines.Print(FormatText(kNoteLineFormat, {text}));
}

}  // namespace rqt60
