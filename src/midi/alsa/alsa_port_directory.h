// The ALSA sequencer's clients and ports: listed in one walk over them, connected by address (as
// aconnect does), and whether a connection still stands, in one request each. Each takes the
// sequencer handle of the caller, who serialises its use.
#pragma once

#include <alsa/asoundlib.h>

#include <string>
#include <vector>

namespace rqt60 {

struct AlsaAddress {
    int client = -1;
    int port = -1;
    bool operator==(const AlsaAddress&) const = default;
};

struct AlsaPort {
    AlsaAddress address;
    std::string clientName;
    std::string portName;
    // As presented to discovery: "client:port client-id:port-id", where the k-th of several
    // clients of one name in the list is "client (k)" (k from 2, in client-number order).
    std::string name;
};

// Ports we can read from (an input's sources) or write to (an output's targets).
enum class AlsaDirection { Readable, Writable };

// Every MIDI port open in `direction`, in client and port order, less the ports of clients named
// `ownClientName` (a program never lists its own, nor its other copies'), with their presented
// names. One walk over the clients and ports.
std::vector<AlsaPort> ListAlsaPorts(snd_seq_t* seq, AlsaDirection direction,
                                    const std::string& ownClientName);
// Connects sender to dest (as aconnect does): true when connected; the reason in *error.
bool ConnectAlsaPorts(snd_seq_t* seq, AlsaAddress sender, AlsaAddress dest, std::string* error);
// Whether sender is still connected to dest: false once either port has gone, also when a new
// port now has dest's address.
bool AlsaPortsConnected(snd_seq_t* seq, AlsaAddress sender, AlsaAddress dest);

// "24:0", as aconnect writes an address.
std::string AddressText(AlsaAddress address);

}  // namespace rqt60
