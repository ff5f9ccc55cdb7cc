// Round trip of a 311-byte WriteRequest and its 7-byte ResultReply through the in-process MIDI
// system: output port -> device model -> input port -> listener -> replyEvent.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "midi/midi_in_port.h"
#include "midi/midi_out_port.h"
#include "midi/virtual/virtual_midi_system.h"
#include "protocol/messages.h"
#include "protocol/reply_listener.h"

namespace {

void BM_RoundTrip311InProcess(benchmark::State& state) {
    using namespace rqt60;
    DeviceModel model;
    model.HandleMessage(kEnterUpdateRequest);
    VirtualMidiSystem system(std::move(model));
    CMidiInPort in(system);
    CMidiOutPort out(system);
    UpdateSession session;
    in.portName = "TARN RQT-60";
    if (in.Open() != 1 || out.Open("TARN RQT-60") != 1) {
        state.SkipWithError("ports did not open");
        return;
    }
    ListenerThread listener(session, in, out);
    listener.Start();
    const std::vector<uint8_t> block(256, 0xFF);  // erased flash takes 0xFF any number of times
    for (auto _ : state) {
        session.replyEvent.Reset();
        SendWriteRequest(session, out, block.data(), kMainRegion, 256);
        if (!session.replyEvent.Wait(std::chrono::milliseconds(1000)) || session.replyStatus != 0) {
            state.SkipWithError("no acknowledgement");
            break;
        }
    }
    listener.Stop();
}
BENCHMARK(BM_RoundTrip311InProcess)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
