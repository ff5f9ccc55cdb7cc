// Benchmark helper: fills the ALSA sequencer with other programs' ports.
//   alsa_port_crowd CLIENTS PORTS_PER_CLIENT
// Makes CLIENTS clients named "Crowd N", each with PORTS_PER_CLIENT MIDI ports open both ways,
// prints "ready" and holds them until SIGTERM or SIGINT.
#include <alsa/asoundlib.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CLIENTS PORTS_PER_CLIENT\n", argv[0]);
        return 2;
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigprocmask(SIG_BLOCK, &stop, nullptr);

    const int clients = std::atoi(argv[1]);
    const int ports = std::atoi(argv[2]);
    std::vector<snd_seq_t*> opened;
    for (int c = 0; c < clients; ++c) {
        snd_seq_t* seq = nullptr;
        if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0) {
            std::fprintf(stderr, "cannot open the sequencer\n");
            return 1;
        }
        snd_seq_set_client_name(seq, ("Crowd " + std::to_string(c + 1)).c_str());
        for (int p = 0; p < ports; ++p) {
            const std::string name = "port " + std::to_string(p + 1);
            if (snd_seq_create_simple_port(
                    seq, name.c_str(),
                    SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_WRITE |
                        SND_SEQ_PORT_CAP_SUBS_WRITE,
                    SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION) < 0) {
                std::fprintf(stderr, "cannot create a port\n");
                return 1;
            }
        }
        opened.push_back(seq);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop, &signal);
    for (snd_seq_t* seq : opened) snd_seq_close(seq);
    return 0;
}
