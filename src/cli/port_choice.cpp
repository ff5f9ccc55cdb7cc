/*
 * Turns the user's choice of output port into an output and input pair: the output is matched by
 * exact name, then as a zero-based index, and the input has to be the sole one with the same
 * client part.
 */
#include "cli/port_choice.h"

#include <algorithm>
#include <charconv>

#include "cli/cli_texts.h"
#include "update/message_texts.h"

namespace rqt60 {

std::string PortClient(const std::string& portName) {
    return portName.substr(0, portName.find(':'));
}

PortChoice ChoosePortsByHand(const std::string& wanted, const std::vector<std::string>& outputs,
                             const std::vector<std::string>& inputs) {
    PortChoice choice;
    if (std::find(outputs.begin(), outputs.end(), wanted) != outputs.end()) {
        choice.output = wanted;
    } else {
        size_t index = 0;
        const char* end = wanted.data() + wanted.size();
        const auto [rest, ec] = std::from_chars(wanted.data(), end, index);
        // The whole text has to be a number in range: with two outputs "1" picks the second, while
        // "2", "1x" and "-1" are refused.
        if (wanted.empty() || ec != std::errc{} || rest != end || index >= outputs.size()) {
            choice.error = FormatText(kPortNotFoundFormat, {wanted});
            return choice;
        }
        choice.output = outputs[index];
    }

    const std::string client = PortClient(choice.output);
    std::vector<std::string> same;
    std::copy_if(inputs.begin(), inputs.end(), std::back_inserter(same),
                 [&](const std::string& input) { return PortClient(input) == client; });
    if (same.size() == 1) {
        choice.input = same.front();
    } else if (same.empty()) {
        // Here and in the case below output stays set, so a caller has to test error and not
        // output.
        choice.error = FormatText(kPortNoInputFormat, {client, choice.output});
    } else {
        choice.error = FormatText(kPortSeveralInputsFormat,
                                  {std::to_string(same.size()), client, choice.output});
    }
    return choice;
}

}  // namespace rqt60
