// The tick handler's heaviest interrupts on the emulated PC, trace off: the
// read of a row with a note on each of 32 channels (and the tick after it,
// which starts the 32 voices), and a pattern break that counts 255 dense
// rows. The target is under 20 µs for each.
#include <benchmark/benchmark.h>

#include "player/player.h"
#include "player/player_data.h"
#include "sequencer/command_list.h"
#include "sequencer/sequencer.h"
#include "support/sequencer_harness.h"

namespace {

PlayerData& data() { return playerData; }

// Four patterns, each row a note, instrument, volume and vibrato on every
// one of the 32 channels (all of them played here).
void denseSong() {
    seq::resetSong();
    PlayerData& d = data();
    for (int ch = 0; ch < channelCount; ++ch) d.channelMap[ch] = uint8_t(ch & 1);
    seq::setInstrument(1, 0x0101, 0x2000, 64).loopEnd = 0x1000;
    std::map<int, std::vector<s3m::Entry>> rows;
    for (int r = 0; r < 64; ++r)
        for (uint8_t ch = 0; ch < channelCount; ++ch)
            rows[r].push_back({ch, s3m::noteByte(4, (r + ch) % 12), 1, 48, 8, 0x48});
    for (int p = 0; p < 4; ++p) seq::placePattern(p, seq::packPattern(rows));
    seq::setOrders({0, 1, 2, 3});
    playerStart();
    host::Machine::instance().trace().setRecording(false);
}

// The pre-row interrupt at a pattern's start.
void readDue() {
    PlayerData& d = data();
    d.subTick = 1;
    d.tickCounter = 1;
    d.row = 63;
    d.orderPos = -1;
}

void BM_RowReadOf32Notes(benchmark::State& state) {
    denseSong();
    for (auto _ : state) {
        readDue();
        tickHandler();
    }
}
BENCHMARK(BM_RowReadOf32Notes)->Unit(benchmark::kMicrosecond);

void BM_TickStarting32Voices(benchmark::State& state) {
    denseSong();
    readDue();
    tickHandler();
    PlayerData& d = data();
    for (auto _ : state) {
        for (int ch = 0; ch < channelCount; ++ch) d.noteTrigger[ch] = 1;
        d.subTick = 0;
        d.tickCounter = 1;
        tickHandler();
    }
}
BENCHMARK(BM_TickStarting32Voices)->Unit(benchmark::kMicrosecond);

void BM_PatternBreakOver255Rows(benchmark::State& state) {
    denseSong();
    readDue();
    tickHandler();
    PlayerData& d = data();
    for (auto _ : state) {
        d.orderPos = 0;
        d.command[31] = commandPatternBreak;
        d.info[31] = 255;
        d.subTick = 0;
        d.tickCounter = 1;  // the tick begins a row: its first tick
        tickHandler();
    }
    if (d.row != 254) state.SkipWithError("the break did not land on row 255");
}
BENCHMARK(BM_PatternBreakOver255Rows)->Unit(benchmark::kMicrosecond);

}  // namespace
