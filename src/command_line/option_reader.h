// Reads a program's words as GNU programs do, on every platform and without global state: short
// options alone or bundled ("-q", "-qs", "-i7", "-i 7"), long ones whole or by a prefix only one
// of them has ("--instance=7", "--instance 7", "--inst 7"), words that are no option in place
// wherever they stand, and "--" ending the options.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace rqt60 {

struct OptionSpec {
    std::string_view name;  // the long name, without "--"
    char letter = 0;        // the short name; 0: long only
    bool takesValue = false;
    int id = 0;  // the caller's own, handed back with the option
};

struct OptionEvent {
    enum class Kind {
        Option,           // `option`, with `value` when it takes one
        Word,             // a word that is no option: `value`
        MissingValue,     // `option` needs a value and the line ended
        UnexpectedValue,  // "--name=value" for an `option` that takes none
        Unknown,          // `written` names no option, or begins several
    };
    Kind kind = Kind::Word;
    const OptionSpec* option = nullptr;
    std::string value;
    std::string written;  // the option as the user wrote it, without "=value": "--inst", "-x"
};

class OptionReader {
  public:
    OptionReader(std::span<const OptionSpec> specs, std::span<const std::string> words)
        : specs_(specs), words_(words) {}

    // The next option or word; false after the last, or at "--".
    bool Next(OptionEvent& event);
    // The words after "--", every one a word whatever it looks like.
    std::span<const std::string> rest() const { return words_.subspan(next_); }

  private:
    bool NextLong(std::string_view word, OptionEvent& event);
    void TakeValue(OptionEvent& event);
    const OptionSpec* FindLong(std::string_view name) const;
    const OptionSpec* FindLetter(char letter) const;

    std::span<const OptionSpec> specs_;
    std::span<const std::string> words_;
    size_t next_ = 0;          // the next word to read
    std::string_view bundle_;  // short options still to read from the last word ("-qsi7")
};

}  // namespace rqt60
