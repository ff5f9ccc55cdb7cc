// getopt_long over a program's words held as strings (main hands over its argv, tests their own
// words): getopt_long wants argv as main gets it, a program name and then writable strings. Its
// state is global: one parse at a time, on one thread.
#pragma once

#include <getopt.h>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rqt60 {

class GetoptWords {
  public:
    GetoptWords(std::string_view program, std::span<const std::string> args)
        : words_{std::string(program)} {
        words_.insert(words_.end(), args.begin(), args.end());
        for (std::string& w : words_) argv_.push_back(w.data());
        argv_.push_back(nullptr);
        optind = 0;  // glibc: start afresh, as for a new program
        opterr = 0;  // getopt prints nothing; the caller says what went wrong
    }
    GetoptWords(const GetoptWords&) = delete;
    GetoptWords& operator=(const GetoptWords&) = delete;

    // getopt_long's next result: an option's value, 1 for a word that is no option (with '-'
    // first in shortOptions), '?' or ':' for one it could not take, -1 at the end.
    int Next(const char* shortOptions, const option* longOptions) {
        return getopt_long(argc(), argv_.data(), shortOptions, longOptions, nullptr);
    }
    // The word getopt_long was looking at when it returned.
    std::string_view current() const { return words_[static_cast<size_t>(optind) - 1]; }
    // What getopt_long left after the options (after "--").
    std::span<const std::string> rest() const {
        return std::span(words_).subspan(std::min(static_cast<size_t>(optind), words_.size()));
    }

  private:
    int argc() const { return static_cast<int>(words_.size()); }

    std::vector<std::string> words_;
    std::vector<char*> argv_;
};

}  // namespace rqt60
