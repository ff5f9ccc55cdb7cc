// rqt60-cli --port: a device's pair of ports chosen by hand, whatever their names. The output is
// named by the user, by its full name or its index in `rqt60-cli list`; the input is the one
// port of the same client. Names are "client:port" on JACK and "client:port c:p" on ALSA, so the
// client is what comes before the first ':'.
#pragma once

#include <string>
#include <vector>

namespace rqt60 {

struct PortChoice {
    std::string output;
    std::string input;
    std::string error;  // why no pair could be chosen; empty when one was
};

// The client part of a port name: up to the first ':', or the whole name.
std::string PortClient(const std::string& portName);

// A name that is an output port's wins over an index, so a port named "1" can still be chosen.
PortChoice ChoosePortsByHand(const std::string& wanted, const std::vector<std::string>& outputs,
                             const std::vector<std::string>& inputs);

}  // namespace rqt60
