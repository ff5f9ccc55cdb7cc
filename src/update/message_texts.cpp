#include "update/message_texts.h"

#include <array>
#include <span>
#include <vector>

namespace rqt60 {

namespace {

// Indexed by number - 101. Text 115 has two spaces after "transmit" and one at its end; texts 121
// and 127 are laid out like it.
constexpr std::array<std::string_view, Text::kLast - Text::kFirst + 1> kTexts{
    "About TARN RQT-60 Firmware Updater(&A)...",                // 101
    "Time out error(1)",                                        // 102
    "Time out error(2)",                                        // 103
    "Time out error(3)",                                        // 104
    "Illegal device connected.",                                // 105
    "Please set the Version update mode.",                      // 106
    "Transfer error occurred.",                                 // 107
    "Version update completed.",                                // 108
    "In Progress.",                                             // 109
    "Can't open MIDI In device.",                               // 110
    "Error",                                                    // 111
    "TARN RQT-60 Firmware Updater",                             // 112
    "Can't open MIDI Out device.",                              // 113
    "Erasing Flash memory.",                                    // 114
    "Data transmit  %d / %d ",                                  // 115
    "Erasing Flash memory 0x%X size %d",                        // 116
    "Time out error(4)",                                        // 117
    "Time out error(5)",                                        // 118
    "Time out error(6)",                                        // 119
    "Verify error occurred.",                                   // 120
    "Verifying  %d / %d ",                                      // 121
    "Not verified: the device does not answer read requests.",  // 122
    "The MIDI system has gone away.",                           // 123
    // A stranger's messages, dropped, count too: whatever they carried, ours may have been lost.
    "Read back although verify was off: the MIDI system lost or repeated messages, or another "
    "program sent to ours.",                                                   // 124
    "The device has gone away.",                                               // 125
    "The device stopped answering while its firmware was read back.",          // 126
    "Verifying in short reads  %d / %d ",                                      // 127
    "Not verified: every read reply from the device arrived damaged.",         // 128
    "Read back although verify was off: replies came that nobody asked for.",  // 129
    "Not verified: read replies nobody asked for kept coming.",                // 130
    "The device is in use by another program.",                                // 131
};

// Arguments go straight to the output, so a '%' inside one is not scanned again. "%d/%d" with "1"
// and "2" gives "1/2"; with "1" alone it gives "1/".
std::string Substitute(std::string_view format, std::span<const std::string_view> args) {
    std::string out;
    out.reserve(format.size() + 16);
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        // A '%' that ends the format has no letter to pair with and is copied as it stands; this
        // test also keeps the read of the next character inside the format.
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        // Steps over exactly one character, whatever it is: a width such as "%5d" would use up the
        // 5 and leave the d in the text.
        ++i;
        if (format[i] == '%') {
            out += '%';
        } else if (next < args.size()) {
            out += args[next++];
        }
    }
    return out;
}

}  // namespace

std::string_view MessageText(int number) {
    if (number < Text::kFirst || number > Text::kLast) return {};
    // Number 101 is index 0 and 127 is index 26. The view points at a string literal, so it stays
    // valid for the whole run.
    return kTexts[static_cast<size_t>(number - Text::kFirst)];
}

std::string FormatText(std::string_view format, std::initializer_list<std::string_view> args) {
    return Substitute(format, {args.begin(), args.size()});
}

std::string FormatText(std::string_view format, std::initializer_list<long long> numbers) {
    std::vector<std::string> texts;
    texts.reserve(numbers.size());
    for (long long n : numbers) texts.push_back(std::to_string(n));
    // Taken only once texts is complete, since growing it could move the strings the views point
    // into; texts must also outlive the Substitute call.
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    return Substitute(format, views);
}

}  // namespace rqt60
