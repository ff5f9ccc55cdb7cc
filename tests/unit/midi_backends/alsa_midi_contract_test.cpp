// The MIDI-system contract on a real ALSA sequencer. The stranger cannot connect to our input
// port, so it sends straight to the port's address, as any client may.
#include "contract/midi_system_contract.h"
#include "midi/alsa/alsa_midi_system.h"
#include "support/alsa_client.h"

namespace rqt60::testing {
namespace {

MidiContractRig AlsaRig() {
    MidiContractRig rig{"alsa", MidiChoice::Alsa, nullptr, nullptr};
    rig.stranger = [](MidiSystem& host, const std::string&, std::span<const uint8_t> message,
                      int times) -> std::shared_ptr<void> {
        auto* alsa = dynamic_cast<AlsaMidiSystem*>(&host);
        auto stranger = std::make_shared<AlsaTestClient>("rqt60 stranger");
        if (alsa == nullptr || !stranger->ok()) return nullptr;
        const auto ours = stranger->Port(alsa->client(), "in");
        if (!ours) return nullptr;
        for (int i = 0; i < times; ++i)
            if (stranger->SendTo(*ours, message) != 0) return nullptr;
        return stranger;
    };
    return rig;
}

INSTANTIATE_TEST_SUITE_P(Alsa, MidiContract, ::testing::Values(AlsaRig()), MidiContractName);

}  // namespace
}  // namespace rqt60::testing
