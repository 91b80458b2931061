// playerLoad of a module with 1 MB of samples on the emulated PC, trace off.
// Five port writes per sample byte dominate; the target is under 100 ms.
#include <benchmark/benchmark.h>

#include <optional>

#include "platform/host/playback.h"
#include "support/loader_harness.h"
#include "tools/s3m/module_builder.h"

namespace {

// 16 samples of 0xFFF0 bytes: 1,048,320 bytes, which fill the card's 1 MB
// but for the paragraph before each sample.
std::vector<uint8_t> megabyteModule() {
    s3m::ModuleBuilder m;
    m.orders = {0, 1, 2, 3};
    for (int i = 0; i < 16; ++i) {
        s3m::Sample s;
        s.data.resize(0xFFF0);
        for (std::size_t j = 0; j < s.data.size(); ++j) s.data[j] = uint8_t(j * 7 + i);
        m.samples.push_back(std::move(s));
    }
    m.patterns.resize(4);
    for (int row = 0; row < 64; ++row)
        m.patterns[0].rows[row] = {{.channel = 0, .note = s3m::noteByte(4, row % 12), .instrument = 1}};
    return m.build();
}

void BM_LoadMegabyteOfSamples(benchmark::State& state) {
    test::ModuleFile file(megabyteModule());
    int64_t sampleBytes = 16 * 0xFFF0;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<host::Playback> song;
        song.emplace();  // trace off
        state.ResumeTiming();
        benchmark::DoNotOptimize(song->load(file.path(), nullptr));
    }
    state.SetBytesProcessed(state.iterations() * sampleBytes);
}
BENCHMARK(BM_LoadMegabyteOfSamples)->Unit(benchmark::kMillisecond);

}  // namespace
