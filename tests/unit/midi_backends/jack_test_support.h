// A JACK peer for the backend tests: a client of its own ("peer:in", "peer:out") that keeps what
// it receives, so a test can wait for it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "midi/jack/jack_client.h"
#include "support/received_messages.h"

namespace rqt60::testing {

inline std::unique_ptr<JackClient> OpenPeer(Received& received, std::string* error,
                                            const std::string& name = "peer") {
    JackClient::Options options;
    options.clientName = name;
    options.exactName = true;
    auto peer = JackClient::Open(std::move(options), error);
    if (peer) peer->SetReceiver([&received](std::span<const uint8_t> m) { received.Add(m); });
    return peer;
}

inline int IndexOf(const std::vector<std::string>& names, const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int>(i);
    return -1;
}

}  // namespace rqt60::testing
