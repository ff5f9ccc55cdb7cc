// Reading a simulator's trace (rqt60-sim --trace) in the end-to-end tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rqt60::testing {

// The WriteRequests (function 0x02) in a simulator's trace; its DoneReplies carry 0x02 too.
inline size_t CountWriteRequests(const std::string& trace) {
    size_t count = 0;
    size_t begin = 0;
    while (begin < trace.size()) {
        size_t end = trace.find('\n', begin);
        if (end == std::string::npos) end = trace.size();
        const std::string_view line(trace.data() + begin, end - begin);
        if (line.find("host -> device") != line.npos && line.find(" F0 52 00 00 02 ") != line.npos)
            ++count;
        begin = end + 1;
    }
    return count;
}

// How often `text` occurs in a trace.
inline size_t CountOccurrences(const std::string& trace, std::string_view text) {
    size_t count = 0;
    for (size_t at = trace.find(text); at != std::string::npos; at = trace.find(text, at + 1))
        ++count;
    return count;
}

}  // namespace rqt60::testing
