/*
 * Turns the words into one event per call of Next, which resumes where the last call stopped:
 * inside a bundle of short options while bundle_ holds letters, else at words_[next_]. Long names
 * go through NextLong, and with AreWords every word goes through NextStranger. A bad option or a
 * missing value is an event of its own kind, not an end, so reading can go on after it.
 */
#include "command_line/option_reader.h"

namespace rqt60 {

bool OptionReader::Next(OptionEvent& event) {
    event = OptionEvent{};
    if (bundle_.empty()) {
        if (next_ >= words_.size()) return false;
        const std::string_view word = words_[next_++];
        if (strangers_ == Strangers::AreWords) return NextStranger(word, event);
        // next_ is already past "--", so rest() starts after it; the caller has to stop here,
        // since another Next would read on.
        if (word == "--") return false;
        if (word.starts_with("--")) return NextLong(word, event);
        if (word.size() < 2 || word[0] != '-') {  // "-" alone is a word, as for "stdin"
            event.value = word;
            return true;
        }
        bundle_ = word.substr(1);
    }
    const char letter = bundle_.front();
    // For "-qi7" this call gives q and leaves "i7"; the next gives i with the value 7.
    bundle_.remove_prefix(1);
    event.written = std::string("-") + letter;
    const OptionSpec* option = FindLetter(letter);
    if (option == nullptr) {
        event.kind = OptionEvent::Kind::Unknown;
        return true;
    }
    Found(option, event);
    if (option->takesValue()) {
        if (!bundle_.empty()) {  // "-i7": the rest of the word is the value
            event.value = bundle_;
            bundle_ = {};
        } else {
            TakeValue(event);
        }
    }
    return true;
}

bool OptionReader::NextLong(std::string_view word, OptionEvent& event) {
    const size_t equals = word.find('=');
    // In "--instance=7" the '=' is at 10, so the name is the 8 characters from 2.
    const std::string_view name =
        word.substr(2, equals == std::string_view::npos ? word.npos : equals - 2);
    event.written = word.substr(0, equals);
    // An empty name, as in "--=7", would count as the beginning of every option.
    const OptionSpec* option = name.empty() ? nullptr : FindLong(name);
    if (option == nullptr) {
        event.kind = OptionEvent::Kind::Unknown;
        return true;
    }
    Found(option, event);
    if (equals != std::string_view::npos) {
        if (option->takesValue()) {
            event.value = word.substr(equals + 1);
        } else {
            event.kind = OptionEvent::Kind::UnexpectedValue;
        }
        return true;
    }
    if (option->takesValue()) TakeValue(event);
    return true;
}

// Our options only as written in full, alone in their word; anything else stays a word.
bool OptionReader::NextStranger(std::string_view word, OptionEvent& event) {
    for (const OptionSpec& option : specs_) {
        const bool asLetter =
            option.letter != 0 && word.size() == 2 && word[0] == '-' && word[1] == option.letter;
        const std::string longName = "--" + std::string(option.name);
        const bool asName = word == longName;
        const bool withValue = word.starts_with(longName + "=");
        if (!asLetter && !asName && !withValue) continue;
        // The name is written in full here, so NextLong finds it without guessing, and also
        // reports a value the option does not take.
        if (withValue) return NextLong(word, event);
        event.written = word;
        Found(&option, event);
        if (option.takesValue()) TakeValue(event);
        return true;
    }
    event.value = word;
    return true;
}

void OptionReader::Found(const OptionSpec* option, OptionEvent& event) const {
    event.kind = OptionEvent::Kind::Option;
    event.option = option;
    // The option must point into specs_ itself, as the results of FindLetter and FindLong do; the
    // address of a copy would give a meaningless index.
    event.index = static_cast<size_t>(option - specs_.data());
}

// The value is the next word, whatever it looks like ("-p -1" names port "-1").
void OptionReader::TakeValue(OptionEvent& event) {
    if (next_ >= words_.size()) {
        event.kind = OptionEvent::Kind::MissingValue;
        return;
    }
    event.value = words_[next_++];
}

// The option of that name, else the only one it begins; nullptr when none or several.
const OptionSpec* OptionReader::FindLong(std::string_view name) const {
    const OptionSpec* found = nullptr;
    int prefixOf = 0;
    for (const OptionSpec& option : specs_) {
        // A full name wins even when it also begins longer ones.
        if (option.name == name) return &option;
        if (option.name.starts_with(name)) {
            found = &option;
            ++prefixOf;
        }
    }
    // With "instance" and "install", "insta" begins both and gives nullptr, while "instan" gives
    // the first.
    return prefixOf == 1 ? found : nullptr;
}

const OptionSpec* OptionReader::FindLetter(char letter) const {
    for (const OptionSpec& option : specs_)
        if (option.letter != 0 && option.letter == letter) return &option;
    return nullptr;
}

}  // namespace rqt60
