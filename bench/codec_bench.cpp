// Throughput of the block checksum and the 7-bit packing on firmware-sized data.
#include <benchmark/benchmark.h>

#include <vector>

#include "protocol/codec.h"

namespace {

std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> data(n);
    // 131 is odd, so the low byte takes all 256 values before repeating: 7, 138, 13 (269 - 256)
    // and so on. Bytes with the top bit set and clear both occur.
    for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 131 + 7);
    return data;
}

void BM_BlockCrc(benchmark::State& state) {
    const auto data = Pattern(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(rqt60::BlockCrc(data.data(), data.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
// One 256-byte block, then 1024 of them, the length of a whole MAIN image.
BENCHMARK(BM_BlockCrc)->Arg(256)->Arg(262144);

void BM_Pack7(benchmark::State& state) {
    const auto data = Pattern(static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> packed(rqt60::PackedLength(data.size()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(rqt60::Pack7(packed.data(), data.data(), data.size()));
        // Makes the compiler treat the packed bytes as read, so the stores into the reused buffer
        // stay in the timed loop.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Pack7)->Arg(256)->Arg(262144);

void BM_Unpack7(benchmark::State& state) {
    const auto data = Pattern(static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> packed(rqt60::PackedLength(data.size()));
    // Packed once, untimed, to give the loop well-formed input.
    rqt60::Pack7(packed.data(), data.data(), data.size());
    std::vector<uint8_t> out(data.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(rqt60::Unpack7(out.data(), packed.data(), packed.size()));
        benchmark::ClobberMemory();
    }
    // Counts unpacked bytes, not packed.size(), so the rate compares directly with BM_Pack7.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Unpack7)->Arg(256)->Arg(262144);

}  // namespace
