// A seek to the end of a five-minute song in a fresh playback: the song
// played from its start unheard, every interrupt taken and every voice moved
// on, as muzak-play's keys and muzak-render's --seek and --start do it
// (goal: at most 100 ms). One case for a module built here that keeps 15
// voices sounding and starts notes on every row, and one for each of the
// tests' real modules; beside each, the same five minutes mixed and thrown
// away, as a seek would cost if the card rendered the frames it passes.
// Then seeks back and forth over the five minutes once the playback has
// kept the machine's states on its way there, as a seek bar is dragged
// (goal: at most 1 ms each).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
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

// Each iteration plays `module` (a file or a source) from its start on a
// fresh machine, with no kept states, and times `run` from there.
template <typename Module, typename Run>
void fromTheStart(benchmark::State& state, const Module& module, Run run) {
    std::optional<host::Playback> song;
    for (auto _ : state) {
        state.PauseTiming();
        song.reset();
        song.emplace();
        song->load(module, nullptr);
        song->start();
        state.ResumeTiming();
        run(*song);
    }
}

// Seeks to points spread over the five minutes in a scrambled order, one
// an iteration, after a first seek to their end.
template <typename Module>
void backAndForth(benchmark::State& state, const Module& module) {
    host::Playback song;
    song.load(module, nullptr);
    song.start();
    song.seek(fiveMinutes, {.passes = 0});
    uint64_t step = 0;
    for (auto _ : state) {
        step = (step + 7) % 31;  // 7 is prime to 31: every point in turn
        benchmark::DoNotOptimize(song.seek(fiveMinutes / 31 * step + 12345, {.passes = 0}));
    }
}

void seekToFiveMinutes(host::Playback& song) { benchmark::DoNotOptimize(song.seek(fiveMinutes, {.passes = 0})); }

void mixFiveMinutes(host::Playback& song) {
    while (song.frames() < fiveMinutes) song.advance(std::size_t(fiveMinutes - song.frames()), nullptr);
    song.flush();
}

const std::vector<uint8_t>& busy() {
    static const std::vector<uint8_t> bytes = busySong();
    return bytes;
}

void BM_SeekBackAndForthBusySong(benchmark::State& state) { backAndForth(state, host::sourceOf(busy())); }
BENCHMARK(BM_SeekBackAndForthBusySong)->Unit(benchmark::kMicrosecond);

void BM_SeekFiveMinutesBusySong(benchmark::State& state) {
    fromTheStart(state, host::sourceOf(busy()), seekToFiveMinutes);
}
BENCHMARK(BM_SeekFiveMinutesBusySong)->Unit(benchmark::kMillisecond);
void BM_MixFiveMinutesBusySong(benchmark::State& state) { fromTheStart(state, host::sourceOf(busy()), mixFiveMinutes); }
BENCHMARK(BM_MixFiveMinutesBusySong)->Unit(benchmark::kMillisecond);

// The real modules, each read through the emulated DOS as the launcher
// reads its module.
const bool realModulesRegistered = [] {
    for (const auto& path : test::realModules()) {
        const std::string name = path.filename().string();
        benchmark::RegisterBenchmark(("BM_SeekFiveMinutes/" + name).c_str(),
                                     [path](benchmark::State& state) { fromTheStart(state, path, seekToFiveMinutes); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_MixFiveMinutes/" + name).c_str(),
                                     [path](benchmark::State& state) { fromTheStart(state, path, mixFiveMinutes); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_SeekBackAndForth/" + name).c_str(),
                                     [path](benchmark::State& state) { backAndForth(state, path); })
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace
