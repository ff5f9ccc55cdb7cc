// The ALSA sequencer's clients and ports, read with alsa-lib directly. RtMidi finds the n-th port
// by walking every client from the start, so listing n ports through it costs n walks; here one
// listing is one walk. The directory also connects ports by address (as aconnect does) and
// tells whether a connection still stands, in one request each.
#pragma once

#include <alsa/asoundlib.h>

#include <memory>
#include <mutex>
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

class AlsaPortDirectory {
  public:
    // Ports we can read from (an input's sources) or write to (an output's targets).
    enum class Direction { Readable, Writable };

    // A client of its own, named clientName, with no ports. nullptr when the sequencer cannot
    // be opened; the reason in *error. Prints nothing.
    static std::unique_ptr<AlsaPortDirectory> Open(const std::string& clientName,
                                                   std::string* error);
    ~AlsaPortDirectory();
    AlsaPortDirectory(const AlsaPortDirectory&) = delete;
    AlsaPortDirectory& operator=(const AlsaPortDirectory&) = delete;

    // Every MIDI port open in `direction`, in client and port order, less the ports of clients
    // named `ownClientName`, with their presented names. One walk over the clients and ports.
    std::vector<AlsaPort> List(Direction direction, const std::string& ownClientName);
    // The client named exactly `name`; -1 when none is.
    int FindClient(const std::string& name);
    // The client's first port; -1 when it has none.
    int FirstPort(int client);
    // Connects sender to dest: true when connected; the reason in *error otherwise.
    bool Connect(AlsaAddress sender, AlsaAddress dest, std::string* error);
    // Whether sender is still connected to dest: false once either port has gone, also when a
    // new port now has dest's address.
    bool Connected(AlsaAddress sender, AlsaAddress dest);

  private:
    explicit AlsaPortDirectory(snd_seq_t* seq) : seq_(seq) {}
    std::mutex mutex_;  // serialises every use of seq_
    snd_seq_t* seq_;
};

}  // namespace rqt60
