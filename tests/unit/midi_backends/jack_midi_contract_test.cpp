// The MIDI-system contract on a private JACK server, each case with a server of its own. The
// stranger connects its output to our input again and again and sends: JACK lets any client
// connect to any port, so only our undoing of the connection keeps it out.
#include <jack/jack.h>

#include "contract/midi_system_contract.h"
#include "support/jack_server.h"
#include "unit/midi_backends/jack_test_support.h"

namespace rqt60::testing {
namespace {

struct JackStranger {
    Received received;  // what reaches it: nothing is sent to it
    std::unique_ptr<JackClient> client;
};

MidiContractRig JackRig() {
    MidiContractRig rig{"jack", MidiChoice::Jack, nullptr, nullptr};
    rig.start = []() -> std::shared_ptr<void> {
        auto server = std::make_shared<JackServer>();
        return server->ready() ? server : nullptr;
    };
    rig.stranger = [](MidiSystem&, const std::string& hostClient, std::span<const uint8_t> message,
                      int times) -> std::shared_ptr<void> {
        auto stranger = std::make_shared<JackStranger>();
        std::string error;
        stranger->client = OpenPeer(stranger->received, &error, "stranger");
        if (!stranger->client) return nullptr;
        const std::string ours = hostClient + ":in";
        for (int i = 0; i < times; ++i) {
            jack_connect(stranger->client->handle(), "stranger:out", ours.c_str());
            if (stranger->client->Send(message, nullptr) != 1) return nullptr;
        }
        return stranger;
    };
    return rig;
}

INSTANTIATE_TEST_SUITE_P(Jack, MidiContract, ::testing::Values(JackRig()), MidiContractName);

}  // namespace
}  // namespace rqt60::testing
