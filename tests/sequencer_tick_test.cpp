// The tick handler in virtual time: which interrupt reads a row, which runs a
// tick, what each one sends to the card and the interrupt controller.
#include <gtest/gtest.h>

#include <set>

#include "player/player.h"
#include "player/player_data.h"
#include "sequencer/sequencer.h"
#include "support/sequencer_harness.h"

using s3m::Entry;
using test::Lines;

namespace {

host::Machine& machine() { return host::Machine::instance(); }

// A song of one pattern with a note on channel 0 in every row.
void startNoteEveryRow(uint8_t speed) {
    seq::resetSong();
    seq::setInstrument(1, 1, 100, 64);
    std::map<int, std::vector<Entry>> rows;
    for (int row = 0; row < 64; ++row) rows[row] = {{0, s3m::noteByte(4, 0), 1}};
    seq::placePattern(0, seq::packPattern(rows));
    seq::setOrders({0});
    playerData.initialSpeed = speed;
    seq::startSong();
}

struct Schedule {
    std::set<int> reads, rowStarts, ticks;
};

Schedule observe(int interrupts) {
    Schedule seen;
    for (int n = 1; n <= interrupts; ++n) {
        uint8_t row = playerData.row;
        int16_t order = playerData.orderPos;
        uint32_t rows = playerRowsPlayed();
        machine().timeline().runInterrupts(1);
        if (playerData.row != row || playerData.orderPos != order) seen.reads.insert(n);
        if (playerRowsPlayed() != rows) seen.rowStarts.insert(n);
        if (playerData.subTick == 15) seen.ticks.insert(n);
    }
    return seen;
}

class TickSchedule : public ::testing::TestWithParam<int> {};

// Ticks fall on interrupts 16k + 2; row n is read on interrupt 16·s·n + 1 and
// begins on the next one; speed 0 makes rows of 256 ticks.
TEST_P(TickSchedule, RowsAreReadOneInterruptBeforeTheirFirstTick) {
    const int speed = GetParam();
    const int ticksPerRow = speed == 0 ? 256 : speed;
    const int interrupts = 16 * ticksPerRow * 3 + 40;
    startNoteEveryRow(uint8_t(speed));
    EXPECT_EQ(playerRowsPlayed(), 0u);
    Schedule expected;
    for (int n = 1; n <= interrupts; ++n) {
        if (n % 16 == 2) expected.ticks.insert(n);
        if (n % (16 * ticksPerRow) == 1) expected.reads.insert(n);
        if (n % (16 * ticksPerRow) == 2) expected.rowStarts.insert(n);
    }
    Schedule seen = observe(interrupts);
    EXPECT_EQ(seen.reads, expected.reads);
    EXPECT_EQ(seen.rowStarts, expected.rowStarts);
    EXPECT_EQ(seen.ticks, expected.ticks);
    EXPECT_EQ(playerRowsPlayed(), expected.rowStarts.size());
}

INSTANTIATE_TEST_SUITE_P(Speeds, TickSchedule, ::testing::Values(6, 1, 3, 0),
                         [](const auto& info) { return "Speed" + std::to_string(info.param); });

// The pre-row step ramps exactly the channels with a new note, 31 first,
// towards 0xB0; the counting interrupts touch nothing but the controller.
TEST(TickHandler, EveryInterruptEndsWithOneEndOfInterruptAndCountingOnesDoNothingElse) {
    seq::resetSong();
    seq::setInstrument(1, 1, 100, 64);
    seq::placePattern(0, seq::packPattern({{0, {{1, s3m::noteByte(4, 0), 1}, {6, s3m::noteByte(4, 0), 1}}},
                                           {1, {{3, {}, 0, 20}}}}));
    seq::setOrders({0});
    seq::startSong();
    machine().timeline().runInterrupts(1);
    EXPECT_EQ(seq::takeIrqTrace(),
              test::concat({test::rampLines(6, 0, 0xB0), test::rampLines(1, 0, 0xB0), {"out8 20 20"}}));
    for (int n = 2; n <= 200; ++n) {
        machine().timeline().runInterrupts(1);
        Lines trace = seq::takeIrqTrace();
        ASSERT_FALSE(trace.empty());
        EXPECT_EQ(trace.back(), "out8 20 20") << "interrupt " << n;
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "out8 20 20"), 1) << "interrupt " << n;
        // Row 1 has only a volume: its pre-row step (interrupt 97) ramps nothing.
        if (n % 16 != 2) EXPECT_EQ(trace, Lines{"out8 20 20"}) << "interrupt " << n;
    }
}

// A tempo command programmes the timer from inside the interrupt, and the
// interrupts come at the new rate from then on.
TEST(TickHandler, TempoCommandReprogrammesTheTimer) {
    seq::resetSong();
    seq::placePattern(0, seq::packPattern({{0, {{0, {}, 0, {}, 1, 0x20}}}}));
    seq::setOrders({0});
    seq::startSong();
    machine().timeline().runInterrupts(2);
    Lines trace = seq::takeIrqTrace();
    EXPECT_NE(test::find(trace, {"out8 43 36", "out8 40 c2", "out8 40 16"}), std::string::npos);
    EXPECT_EQ(machine().pit().divisor(), 5826);
    EXPECT_EQ(playerData.tempo, 32);
}

}  // namespace
