// A seek to the end of a five-minute song: the song played from its start
// unheard, every interrupt taken and every voice moved on, as muzak-play's
// keys and muzak-render's --seek and --start do it (goal: at most 100 ms).
// One case for a module built here that keeps 15 voices sounding and starts
// notes on every row, and one for each of the tests' real modules; beside
// each, the same five minutes mixed and thrown away, as a seek would cost
// if the card rendered the frames it passes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <list>
#include <vector>

#include "platform/host/playback.h"
#include "support/real_modules.h"
#include "tools/s3m/module_builder.h"

namespace {

constexpr uint64_t fiveMinutes = 300 * 41160;

// 15 channels, each a looped note that a new one replaces every other row
// (the sequencer's voice pass and the card's mix at their busiest), over
// four patterns played again and again.
std::vector<uint8_t> busySong() {
    s3m::ModuleBuilder m;
    for (int c = 0; c < 32; ++c) m.channels[std::size_t(c)] = c < 15 ? uint8_t(c % 2 ? 8 + c % 8 : c % 8) : 0xFF;
    for (int i = 0; i < 4; ++i) {
        s3m::Sample s;
        for (int j = 0; j < 2000 + 500 * i; ++j) s.data.push_back(uint8_t(128 + (j * (3 + i) % 200) - 100));
        s.loopBegin = 200;
        s.loopEnd = uint32_t(s.data.size());
        m.samples.push_back(s);
    }
    m.patterns.resize(4);
    for (int p = 0; p < 4; ++p)
        for (int r = 0; r < 64; r += 2)
            for (int c = 0; c < 15; ++c)
                m.patterns[std::size_t(p)].rows[std::size_t(r)].push_back(
                    {uint8_t(c), s3m::noteByte(3 + (c + r) % 4, (p * 5 + c) % 12), uint8_t(1 + (c + p) % 4)});
    m.orders = {0, 1, 2, 3, 0xFF};
    return m.build();
}

void seekToFiveMinutes(benchmark::State& state, const host::ModuleSource& source) {
    host::Playback song;
    song.load(source);
    for (auto _ : state) {
        state.PauseTiming();
        song.restart();
        state.ResumeTiming();
        benchmark::DoNotOptimize(song.seek(fiveMinutes, {.passes = 0}));
    }
}

void mixFiveMinutes(benchmark::State& state, const host::ModuleSource& source) {
    host::Playback song;
    song.load(source);
    for (auto _ : state) {
        state.PauseTiming();
        song.restart();
        state.ResumeTiming();
        while (song.frames() < fiveMinutes) song.advance(std::size_t(fiveMinutes - song.frames()), nullptr);
        song.flush();
    }
}

const std::vector<uint8_t>& busy() {
    static const std::vector<uint8_t> bytes = busySong();
    return bytes;
}

void BM_SeekFiveMinutesBusySong(benchmark::State& state) { seekToFiveMinutes(state, host::sourceOf(busy())); }
BENCHMARK(BM_SeekFiveMinutesBusySong)->Unit(benchmark::kMillisecond);
void BM_MixFiveMinutesBusySong(benchmark::State& state) { mixFiveMinutes(state, host::sourceOf(busy())); }
BENCHMARK(BM_MixFiveMinutesBusySong)->Unit(benchmark::kMillisecond);

// The real modules, each loaded into memory once.
const bool realModulesRegistered = [] {
    static std::list<std::vector<uint8_t>> files;  // where the cases find them
    for (const auto& path : test::realModules()) {
        std::vector<uint8_t> bytes;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(uint8_t(c));
            std::fclose(f);
        }
        files.push_back(std::move(bytes));
        const auto& held = files.back();
        const std::string name = path.filename().string();
        benchmark::RegisterBenchmark(("BM_SeekFiveMinutes/" + name).c_str(),
                                     [&held](benchmark::State& state) { seekToFiveMinutes(state, host::sourceOf(held)); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_MixFiveMinutes/" + name).c_str(),
                                     [&held](benchmark::State& state) { mixFiveMinutes(state, host::sourceOf(held)); })
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
