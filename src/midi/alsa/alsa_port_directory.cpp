#include "midi/alsa/alsa_port_directory.h"

#include <map>

namespace rqt60 {
namespace {

// The MIDI ports other programs list, and so the ones users know.
constexpr unsigned kMidiPortTypes =
    SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SYNTH | SND_SEQ_PORT_TYPE_APPLICATION;

// Identical devices get identical client names here, where the platform the device was made
// for names the second "NAME (2)", the third "NAME (3)", ...: and that is what tells copy n of
// the program its device. So the k-th client of one name in the list (in client-number order)
// is presented as "NAME (k)". The addresses keep every presented name unique.
void NamePorts(std::vector<AlsaPort>& ports) {
    struct Seen {
        int lastClient = -1;
        int clients = 0;
    };
    std::map<std::string, Seen> seen;
    for (AlsaPort& port : ports) {
        Seen& same = seen[port.clientName];
        if (same.lastClient != port.address.client) {
            same.lastClient = port.address.client;
            ++same.clients;
        }
        std::string client = port.clientName;
        if (same.clients > 1) client += " (" + std::to_string(same.clients) + ")";
        port.name = client + ":" + port.portName + " " + std::to_string(port.address.client) + ":" +
                    std::to_string(port.address.port);
    }
}

}  // namespace

std::string AddressText(AlsaAddress address) {
    return std::to_string(address.client) + ":" + std::to_string(address.port);
}

std::vector<AlsaPort> ListAlsaPorts(snd_seq_t* seq, AlsaDirection direction,
                                    const std::string& ownClientName) {
    const unsigned caps = direction == AlsaDirection::Readable
                              ? SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ
                              : SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
    std::vector<AlsaPort> ports;
    snd_seq_client_info_t* client;
    snd_seq_port_info_t* port;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(seq, client) >= 0) {
        const int id = snd_seq_client_info_get_client(client);
        if (id == SND_SEQ_CLIENT_SYSTEM) continue;  // timer and announcements, no MIDI
        const std::string clientName = snd_seq_client_info_get_name(client);
        if (clientName == ownClientName) continue;  // a program never lists its own ports
        snd_seq_port_info_set_client(port, id);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(seq, port) >= 0) {
            if ((snd_seq_port_info_get_type(port) & kMidiPortTypes) == 0) continue;
            if ((snd_seq_port_info_get_capability(port) & caps) != caps) continue;
            AlsaPort entry;
            entry.address = {id, snd_seq_port_info_get_port(port)};
            entry.clientName = clientName;
            entry.portName = snd_seq_port_info_get_name(port);
            ports.push_back(std::move(entry));
        }
    }
    NamePorts(ports);
    return ports;
}

namespace {

void FillSubscription(snd_seq_port_subscribe_t* subscription, AlsaAddress sender,
                      AlsaAddress dest) {
    const snd_seq_addr_t from{static_cast<unsigned char>(sender.client),
                              static_cast<unsigned char>(sender.port)};
    const snd_seq_addr_t to{static_cast<unsigned char>(dest.client),
                            static_cast<unsigned char>(dest.port)};
    snd_seq_port_subscribe_set_sender(subscription, &from);
    snd_seq_port_subscribe_set_dest(subscription, &to);
}

}  // namespace

bool ConnectAlsaPorts(snd_seq_t* seq, AlsaAddress sender, AlsaAddress dest, std::string* error) {
    snd_seq_port_subscribe_t* subscription;
    snd_seq_port_subscribe_alloca(&subscription);
    FillSubscription(subscription, sender, dest);
    const int r = snd_seq_subscribe_port(seq, subscription);
    if (r < 0 && error) {
        *error = "ALSA: cannot connect " + AddressText(sender) + " to " + AddressText(dest) + " (" +
                 snd_strerror(r) + ")";
    }
    return r >= 0;
}

bool AlsaPortsConnected(snd_seq_t* seq, AlsaAddress sender, AlsaAddress dest) {
    snd_seq_port_subscribe_t* subscription;
    snd_seq_port_subscribe_alloca(&subscription);
    FillSubscription(subscription, sender, dest);
    // A connection ends with either port, so a port that took over the address is not connected.
    return snd_seq_get_port_subscription(seq, subscription) >= 0;
}

}  // namespace rqt60
