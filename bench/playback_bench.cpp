// The emulated PC's own costs around the music, through host::Playback,
// trace off:
//   - start-up to the first frame of a module with 0.5 MB of samples: the
//     machine's reset, the load (five port writes per sample byte) and the
//     player's start (goal: at most 10 ms); and the load of 1 MB, which
//     fills the card (goal: under 100 ms);
//   - the fixed cost of a frame when no note plays: the timer's interrupts,
//     the voice pass's port writes on every tick and the card's frame of
//     still voices (goal: at most 1.5 ns per frame).
#include <benchmark/benchmark.h>

#include <optional>

#include "platform/host/playback.h"
#include "support/loader_harness.h"
#include "tools/s3m/module_builder.h"

namespace {

// `count` samples of 0xFFF0 bytes: 16 of them fill the card's 1 MB but for
// the paragraph before each sample.
std::vector<uint8_t> moduleWithSamples(int count) {
    s3m::ModuleBuilder m;
    m.orders = {0, 0xFF};
    for (int i = 0; i < count; ++i) {
        s3m::Sample s;
        s.data.resize(0xFFF0);
        for (std::size_t j = 0; j < s.data.size(); ++j) s.data[j] = uint8_t(j * 7 + i);
        m.samples.push_back(std::move(s));
    }
    m.patterns.resize(1);
    m.patterns[0].rows[0] = {{.channel = 0, .note = s3m::noteByte(4, 0), .instrument = 1}};
    return m.build();
}

void BM_StartToFirstFrameHalfMegabyte(benchmark::State& state) {
    test::ModuleFile file(moduleWithSamples(8));
    std::optional<host::Playback> song;
    for (auto _ : state) {
        song.reset();
        song.emplace();
        song->load(file.path(), nullptr);
        song->start();
        while (song->frames() == 0) song->advance(1, nullptr);
        song->flush();
    }
}
BENCHMARK(BM_StartToFirstFrameHalfMegabyte)->Unit(benchmark::kMillisecond);

void BM_LoadMegabyteOfSamples(benchmark::State& state) {
    test::ModuleFile file(moduleWithSamples(16));
    std::optional<host::Playback> song;
    for (auto _ : state) {
        state.PauseTiming();
        song.reset();
        song.emplace();
        state.ResumeTiming();
        benchmark::DoNotOptimize(song->load(file.path(), nullptr));
    }
    state.SetBytesProcessed(state.iterations() * 16 * 0xFFF0);
}
BENCHMARK(BM_LoadMegabyteOfSamples)->Unit(benchmark::kMillisecond);

// Eight played channels and a pattern without a note, at tempo 125: 50
// ticks and 800 interrupts a second, 41,160 frames.
void BM_FrameWithoutNotes(benchmark::State& state) {
    s3m::ModuleBuilder m;
    m.orders = {0, 0xFF};
    m.patterns.resize(1);
    const auto module = m.build();
    host::Playback song;
    song.load(host::sourceOf(module));
    song.start();
    const std::size_t second = 41160;
    for (auto _ : state) {
        for (std::size_t done = 0; done < second;) done += song.advance(second - done, nullptr);
        song.flush();
    }
    // Seconds per frame, printed with its prefix ("1.2n" is 1.2 ns).
    state.counters["per_frame"] = benchmark::Counter(double(state.iterations() * second),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameWithoutNotes)->Unit(benchmark::kMillisecond);

}  // namespace
