// Reads a program's words as GNU programs do, on every platform and without global state: short
// options alone or bundled ("-q", "-qs", "-i7", "-i 7"), long ones whole or by a prefix only one
// of them has ("--instance=7", "--instance 7", "--inst 7"), words that are no option in place
// wherever they stand, and "--" ending the options.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace rqt60 {

// An option as the reader and the --help text see it (see option_table.h for its declaration).
struct OptionSpec {
    std::string_view name;  // the long name, without "--"
    char letter = 0;        // the short name; 0: long only
    // The value's name in the help ("N", "DIR"); empty for an option that takes none.
    std::string_view value;
    std::string_view help;     // its lines, '\n' between them
    std::string_view heading;  // when set, the help starts a group with this line before it
    bool takesValue() const { return !value.empty(); }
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
    size_t index = 0;  // the option's place in the reader's table
    std::string value;
    std::string written;  // the option as the user wrote it, without "=value": "--inst", "-x"
};

class OptionReader {
  public:
    // Strangers::AreWords: only our options exactly as named ("-h", "--help", "--firmware=DIR")
    // are options; anything else, bundles and prefixes too, is a word, left for another reader.
    enum class Strangers { AreUnknown, AreWords };

    OptionReader(std::span<const OptionSpec> specs, std::span<const std::string> words,
                 Strangers strangers = Strangers::AreUnknown)
        : specs_(specs), words_(words), strangers_(strangers) {}

    // The next option or word; false after the last, or at "--".
    bool Next(OptionEvent& event);
    // The words after "--", every one a word whatever it looks like.
    std::span<const std::string> rest() const { return words_.subspan(next_); }
    // How many of the words have been read: after a Word, the word's own index is this - 1.
    size_t wordsRead() const { return next_; }

  private:
    bool NextLong(std::string_view word, OptionEvent& event);
    bool NextStranger(std::string_view word, OptionEvent& event);
    void Found(const OptionSpec* option, OptionEvent& event) const;
    void TakeValue(OptionEvent& event);
    const OptionSpec* FindLong(std::string_view name) const;
    const OptionSpec* FindLetter(char letter) const;

    std::span<const OptionSpec> specs_;
    std::span<const std::string> words_;
    Strangers strangers_;
    size_t next_ = 0;          // the next word to read
    std::string_view bundle_;  // short options still to read from the last word ("-qsi7")
};

}  // namespace rqt60
