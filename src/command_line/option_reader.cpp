#include "command_line/option_reader.h"

namespace rqt60 {

bool OptionReader::Next(OptionEvent& event) {
    event = OptionEvent{};
    if (bundle_.empty()) {
        if (next_ >= words_.size()) return false;
        const std::string_view word = words_[next_++];
        if (word == "--") return false;
        if (word.starts_with("--")) return NextLong(word, event);
        if (word.size() < 2 || word[0] != '-') {  // "-" alone is a word, as for "stdin"
            event.value = word;
            return true;
        }
        bundle_ = word.substr(1);
    }
    const char letter = bundle_.front();
    bundle_.remove_prefix(1);
    event.written = std::string("-") + letter;
    const OptionSpec* option = FindLetter(letter);
    if (option == nullptr) {
        event.kind = OptionEvent::Kind::Unknown;
        return true;
    }
    event.option = option;
    event.kind = OptionEvent::Kind::Option;
    if (option->takesValue) {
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
    const std::string_view name =
        word.substr(2, equals == std::string_view::npos ? word.npos : equals - 2);
    event.written = word.substr(0, equals);
    const OptionSpec* option = name.empty() ? nullptr : FindLong(name);
    if (option == nullptr) {
        event.kind = OptionEvent::Kind::Unknown;
        return true;
    }
    event.option = option;
    if (equals != std::string_view::npos) {
        event.kind =
            option->takesValue ? OptionEvent::Kind::Option : OptionEvent::Kind::UnexpectedValue;
        if (option->takesValue) event.value = word.substr(equals + 1);
        return true;
    }
    event.kind = OptionEvent::Kind::Option;
    if (option->takesValue) TakeValue(event);
    return true;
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
        if (option.name == name) return &option;
        if (option.name.starts_with(name)) {
            found = &option;
            ++prefixOf;
        }
    }
    return prefixOf == 1 ? found : nullptr;
}

const OptionSpec* OptionReader::FindLetter(char letter) const {
    for (const OptionSpec& option : specs_)
        if (option.letter != 0 && option.letter == letter) return &option;
    return nullptr;
}

}  // namespace rqt60
