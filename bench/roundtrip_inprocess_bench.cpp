// Round trip of a 311-byte WriteRequest and its 7-byte ResultReply through the in-process MIDI
// system: output port -> device model -> input port -> listener -> replyEvent.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/inprocess_link.h"
#include "protocol/messages.h"

namespace {

void BM_RoundTrip311InProcess(benchmark::State& state) {
    using namespace rqt60;
    DeviceModel model;
    model.HandleMessage(kEnterUpdateRequest);
    InProcessLink device(std::move(model));
    if (!device.open) {
        state.SkipWithError("ports did not open");
        return;
    }
    UpdateSession& session = device.link.session();
    CMidiOutPort& out = device.link.out();
    const std::vector<uint8_t> block(256, 0xFF);  // erased flash takes 0xFF any number of times
    for (auto _ : state) {
        session.replyEvent.Reset();
        SendWriteRequest(session, out, block.data(), kMainRegion, 256);
        if (!session.replyEvent.Wait(std::chrono::milliseconds(1000)) || session.replyStatus != 0) {
            state.SkipWithError("no acknowledgement");
            break;
        }
    }
}
BENCHMARK(BM_RoundTrip311InProcess)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
