// A bare ALSA sequencer client for tests, on alsa-lib: it finds clients and ports, connects
// others' ports as a third party (as aconnect does), and sends SysEx straight to an address, as a
// stranger that was never connected would.
#pragma once

#include <alsa/asoundlib.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace rqt60::testing {

// Whether this machine's ALSA sequencer can be opened at all.
inline bool HasAlsaSequencer() {
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0) return false;
    snd_seq_close(seq);
    return true;
}

struct SeqAddress {
    int client = -1;
    int port = -1;
};

class AlsaTestClient {
  public:
    explicit AlsaTestClient(const std::string& name) {
        if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0) {
            seq_ = nullptr;
            return;
        }
        snd_seq_set_client_name(seq_, name.c_str());
        port_ = snd_seq_create_simple_port(seq_, "out", SND_SEQ_PORT_CAP_READ,
                                           SND_SEQ_PORT_TYPE_APPLICATION);
    }
    ~AlsaTestClient() {
        if (seq_ != nullptr) snd_seq_close(seq_);
    }
    AlsaTestClient(const AlsaTestClient&) = delete;
    AlsaTestClient& operator=(const AlsaTestClient&) = delete;

    bool ok() const { return seq_ != nullptr && port_ >= 0; }
    SeqAddress address() const { return {snd_seq_client_id(seq_), port_}; }

    // Every client named `name`, in client order, with its sound card (-1 for none).
    struct Client {
        int id;
        int card;
    };
    std::vector<Client> Clients(const std::string& name) {
        std::vector<Client> found;
        snd_seq_client_info_t* info;
        snd_seq_client_info_alloca(&info);
        snd_seq_client_info_set_client(info, -1);
        while (snd_seq_query_next_client(seq_, info) >= 0) {
            if (name == snd_seq_client_info_get_name(info))
                found.push_back(
                    {snd_seq_client_info_get_client(info), snd_seq_client_info_get_card(info)});
        }
        return found;
    }

    // The port of `client` named `name`.
    std::optional<SeqAddress> Port(int client, const std::string& name) {
        snd_seq_port_info_t* info;
        snd_seq_port_info_alloca(&info);
        snd_seq_port_info_set_client(info, client);
        snd_seq_port_info_set_port(info, -1);
        while (snd_seq_query_next_port(seq_, info) >= 0) {
            if (name == snd_seq_port_info_get_name(info))
                return SeqAddress{client, snd_seq_port_info_get_port(info)};
        }
        return std::nullopt;
    }

    // Connects sender to dest on their behalf: 0, or alsa-lib's negative error code.
    int Connect(SeqAddress sender, SeqAddress dest) {
        snd_seq_port_subscribe_t* subscription;
        snd_seq_port_subscribe_alloca(&subscription);
        const snd_seq_addr_t from{static_cast<unsigned char>(sender.client),
                                  static_cast<unsigned char>(sender.port)};
        const snd_seq_addr_t to{static_cast<unsigned char>(dest.client),
                                static_cast<unsigned char>(dest.port)};
        snd_seq_port_subscribe_set_sender(subscription, &from);
        snd_seq_port_subscribe_set_dest(subscription, &to);
        return snd_seq_subscribe_port(seq_, subscription);
    }

    // Sends one SysEx event from our port straight to `dest`: 0, or the negative error code.
    int SendTo(SeqAddress dest, std::span<const uint8_t> message) {
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        snd_seq_ev_set_source(&event, static_cast<unsigned char>(port_));
        snd_seq_ev_set_dest(&event, static_cast<unsigned char>(dest.client),
                            static_cast<unsigned char>(dest.port));
        snd_seq_ev_set_direct(&event);
        snd_seq_ev_set_sysex(&event, static_cast<unsigned>(message.size()),
                             const_cast<uint8_t*>(message.data()));
        const int r = snd_seq_event_output_direct(seq_, &event);
        return r < 0 ? r : 0;
    }

  private:
    snd_seq_t* seq_ = nullptr;
    int port_ = -1;
};

}  // namespace rqt60::testing
