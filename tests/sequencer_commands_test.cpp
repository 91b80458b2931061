// The command pass: each command's arithmetic on the ticks of its row, the
// flow commands and their combinations on one row, and the period bounds.
#include <gtest/gtest.h>

#include <random>

#include "player/player.h"
#include "player/player_data.h"
#include "sequencer/command_list.h"
#include "sequencer/divide48.h"
#include "sequencer/sequencer.h"
#include "support/sequencer_harness.h"

using s3m::Entry;

namespace {

class Commands : public ::testing::Test {
protected:
    void SetUp() override {
        seq::resetSong();
        d.note[0] = 48;
        d.period[0] = d.basePeriod[0] = 1712;
        d.freqNumeratorLow[0] = 351246;  // 8363 Hz x 42
        d.freqValue[0] = 205;
    }
    // Runs the pass over the ticks of one row of `speed` ticks, with the
    // command of channel 0 as the row reader left it; `sample` reads the
    // value of interest after each tick.
    template <typename F>
    auto overRow(uint8_t command, uint8_t info, int speed, F sample) {
        std::vector<decltype(sample())> values;
        d.speed = uint8_t(speed);
        d.command[0] = command;
        d.info[0] = info;
        for (int tick = 0; tick < speed; ++tick) {
            d.tickCounter = uint8_t(speed - tick);
            runCommands();
            values.push_back(sample());
        }
        return values;
    }
    PlayerData& d = playerData;
};

struct SlideCase {
    uint8_t info, start;
    std::vector<int> volumes;  // after each tick of a row of that many ticks
};

class VolumeSlide : public Commands, public ::testing::WithParamInterface<SlideCase> {};

TEST_P(VolumeSlide, FormsDecideByTheirOrder) {
    auto c = GetParam();
    d.volume[0] = c.start;
    d.outputVolume[0] = d.volumeTable[c.start];
    auto volumes = overRow(commandVolumeSlide, c.info, int(c.volumes.size()), [&] { return int(d.volume[0]); });
    EXPECT_EQ(volumes, c.volumes);
    EXPECT_EQ(d.outputVolume[0], d.volumeTable[d.volume[0]]);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, VolumeSlide,
    ::testing::Values(SlideCase{0x80, 60, {64, 64, 64}},  // up, capped at 64
                      SlideCase{0x20, 10, {12, 14, 16, 18, 20, 22}},  // every tick, the first too
                      SlideCase{0xF0, 0, {15, 30, 45}},   // F0 is a slide up by 15
                      SlideCase{0x05, 3, {0, 0, 0}},      // down, stops at 0
                      SlideCase{0x03, 10, {7, 4, 1}},     // down on every tick
                      SlideCase{0x2F, 60, {62, 62, 62}},  // fine up, once
                      SlideCase{0x0F, 20, {20, 20, 20}},  // fine up by 0
                      SlideCase{0xF2, 10, {8, 8, 8}},     // fine down, once
                      SlideCase{0xFF, 10, {64, 64, 64}},  // sets 64
                      SlideCase{0x37, 30, {30, 30, 30}},  // no form: nothing
                      SlideCase{0xE0, 64, {64}}));        // up past 64 in one step

struct PortamentoCase {
    uint8_t command, info;
    uint32_t start;
    std::vector<uint32_t> periods;  // after each tick of the row
};

class Portamento : public Commands, public ::testing::WithParamInterface<PortamentoCase> {};

// Both periods move; the frequency follows and is marked for the voice.
TEST_P(Portamento, MovesBothPeriodsByFormAndTick) {
    auto c = GetParam();
    d.period[0] = d.basePeriod[0] = c.start;
    d.freqValue[0] = 351246 / c.start;
    auto periods = overRow(c.command, c.info, int(c.periods.size()), [&] {
        EXPECT_EQ(d.basePeriod[0], d.period[0]);
        return d.period[0];
    });
    EXPECT_EQ(periods, c.periods);
    EXPECT_EQ(d.freqValue[0], 351246u / d.period[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, Portamento,
    ::testing::Values(
        PortamentoCase{commandPortamentoDown, 0xF3, 1712, {1724, 1724, 1724}},  // fine: 4 units per step, once
        PortamentoCase{commandPortamentoDown, 0xE3, 1712, {1715, 1715, 1715}},  // extra fine: 1 unit, once
        PortamentoCase{commandPortamentoDown, 0x10, 1712, {1712, 1776, 1840, 1904, 1968, 2032}},  // 320 in all
        PortamentoCase{commandPortamentoUp, 0x10, 1712, {1712, 1648, 1584}},
        PortamentoCase{commandPortamentoUp, 0xF3, 1712, {1700, 1700}},
        PortamentoCase{commandPortamentoDown, 0x10, 1712, {1712}},         // speed 1: the normal form never acts
        PortamentoCase{commandPortamentoDown, 0xF1, 1712, {1716}},         // while a fine one does
        PortamentoCase{commandPortamentoUp, 0x20, 113, {113, 42, 42}},   // up stops at the lowest period
        PortamentoCase{commandPortamentoDown, 0xDF, 65000, {65000, 65535, 65535}}));  // down at the highest

struct VibratoCase {
    uint8_t info, startPosition;
    std::vector<int> positions, deltas;  // ticks 2 on
};

class Vibrato : public Commands, public ::testing::WithParamInterface<VibratoCase> {};

// The base period stays; the first half of the cycle lowers the period.
TEST_P(Vibrato, StepsThroughTheSineFromTheSecondTick) {
    auto c = GetParam();
    d.vibratoPos[0] = c.startPosition;
    int speed = int(c.positions.size()) + 1;
    std::vector<int> positions, deltas;
    overRow(commandVibrato, c.info, speed, [&] {
        positions.push_back(d.vibratoPos[0]);
        deltas.push_back(int(d.period[0]) - 1712);
        return 0;
    });
    EXPECT_EQ(positions[0], c.startPosition);  // the first tick does nothing
    EXPECT_EQ(deltas[0], 0);
    EXPECT_EQ(std::vector<int>(positions.begin() + 1, positions.end()), c.positions);
    EXPECT_EQ(std::vector<int>(deltas.begin() + 1, deltas.end()), c.deltas);
    EXPECT_EQ(d.basePeriod[0], 1712u);
    EXPECT_EQ(d.freqChanged[0], 1);
    EXPECT_EQ(d.freqValue[0], 351246u / d.period[0]);
}

INSTANTIATE_TEST_SUITE_P(Cases, Vibrato,
                         ::testing::Values(VibratoCase{0x48, 0, {16, 32, 48, 64}, {-24, -45, -59, -63}},
                                           VibratoCase{0x48, 112, {128, 144}, {0, 24}},
                                           VibratoCase{0x4F, 240, {0, 16}, {0, -45}},
                                           VibratoCase{0x08, 20, {20, 20}, {-30, -30}}));

TEST_F(Commands, VibratoBelowTheLowestPeriodStopsThere) {
    d.period[0] = d.basePeriod[0] = 113;
    overRow(commandVibrato, 0xFF, 2, [] { return 0; });  // position 60: delta -119
    EXPECT_EQ(d.period[0], 42u);
}

struct ArpeggioCase {
    uint8_t note, info;
    uint32_t freqX, freqY;  // 351246 / the table periods of the note + x and + y
};

class Arpeggio : public Commands, public ::testing::WithParamInterface<ArpeggioCase> {};

TEST_P(Arpeggio, FrequenciesOfTheNoteAndItsOffsetsOnce) {
    auto c = GetParam();
    d.note[0] = c.note;
    d.period[0] = 3000;  // slides and vibrato play no part
    overRow(commandArpeggio, c.info, 1, [] { return 0; });
    EXPECT_EQ(d.arpeggioOn[0], 1);
    EXPECT_EQ(d.command[0], 0);
    EXPECT_EQ(d.arpX[0], c.info >> 4);
    EXPECT_EQ(d.arpY[0], c.info & 15);
    EXPECT_EQ(d.arpFreqX[0], c.freqX);
    EXPECT_EQ(d.arpFreqY[0], c.freqY);
}

// Periods: C-4 1712, D#4 1440, G-4 1140, B-7 113 (the table's last).
INSTANTIATE_TEST_SUITE_P(Cases, Arpeggio,
                         ::testing::Values(ArpeggioCase{48, 0x00, 205, 205},     // C-4 twice
                                           ArpeggioCase{48, 0x37, 243, 308},     // D#4, G-4
                                           ArpeggioCase{90, 0x5F, 3108, 3108},   // past the table: B-7
                                           ArpeggioCase{95, 0xF1, 3108, 3108}));

struct SpeedCase {
    uint8_t info, speed, tickCounter, tempo;
    uint16_t divisor;
};

class SpeedOrTempo : public Commands, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SpeedOrTempo, BelowTwentyHexSetsTheSpeedAboveTheTempo) {
    auto c = GetParam();
    d.speed = d.tickCounter = 6;  // the first tick of a row
    d.command[0] = commandSpeed;
    d.info[0] = c.info;
    runCommands();
    EXPECT_EQ(d.command[0], 0);  // once
    EXPECT_EQ(d.speed, c.speed);
    EXPECT_EQ(d.tickCounter, c.tickCounter);
    EXPECT_EQ(d.tempo, c.tempo);
    EXPECT_EQ(host::Machine::instance().pit().divisor(), c.divisor);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpeedOrTempo,
                         ::testing::Values(SpeedCase{0x1F, 31, 31, 125, 0},
                                           SpeedCase{0x00, 0, 0, 125, 0},
                                           SpeedCase{0x20, 6, 6, 32, 5826},
                                           SpeedCase{0xFF, 6, 6, 255, 731}));

TEST_F(Commands, SampleOffsetIsSetOnceAndZeroResetsIt) {
    overRow(commandSampleOffset, 0x04, 3, [] { return 0; });
    EXPECT_EQ(d.sampleOffset[0], 0x400);
    overRow(commandSampleOffset, 0x00, 3, [] { return 0; });
    EXPECT_EQ(d.sampleOffset[0], 0);
}

TEST_F(Commands, UnplayedChannelsAndUnknownCommandsDoNothing) {
    d.channelMap[9] = 0xFF;
    d.command[9] = commandSpeed;
    d.info[9] = 3;
    d.command[1] = commandTonePortamento;  // stored for the parameter memory only
    d.info[1] = 0x10;
    overRow(commandNone, 0, 2, [] { return 0; });
    EXPECT_EQ(d.speed, 2);
    EXPECT_EQ(d.period[1], 0u);
    EXPECT_EQ(d.command[9], commandSpeed);
}

// Song position: four patterns, each row of pattern p carrying a marker on
// channel 7 (volume p, command Z, not acted on, with info = row number).
class Flow : public Commands {
protected:
    void SetUp() override {
        Commands::SetUp();
        for (int p = 0; p < 4; ++p) {
            std::map<int, std::vector<Entry>> rows;
            for (int r = 0; r < 64; ++r) rows[r] = {{7, {}, 0, uint8_t(p), commandMidiMacro, uint8_t(r)}};
            seq::placePattern(p, seq::packPattern(rows));
        }
        seq::setOrders({0, 1, 2, 3, 0xFF});
        d.orderCount = 4;
        resetSongState();
    }
    // Goes to order entry `order`, reads one row, runs the first tick with
    // the commands given and returns where the next row read lands.
    std::pair<int, int> landing(int order, std::vector<std::array<uint8_t, 3>> commands) {
        d.orderPos = int16_t(order - 1);
        d.row = 63;
        readRow();
        for (auto [ch, command, info] : commands) {
            d.command[ch] = command;
            d.info[ch] = info;
        }
        uint32_t rows = playerRowsPlayed();
        d.tickCounter = d.speed;
        runCommands();
        EXPECT_EQ(playerRowsPlayed(), rows);
        readRow();
        return {d.volume[7], d.info[7]};  // pattern, row
    }
};

struct FlowCase {
    const char* name;
    int order;
    std::vector<std::array<uint8_t, 3>> commands;  // channel, command, info
    std::pair<int, int> landing;                   // pattern, row
};

class FlowCommands : public Flow, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(FlowCommands, NextRowReadLandsWhereThePassOrderSays) {
    auto c = GetParam();
    EXPECT_EQ(landing(c.order, c.commands), c.landing);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlowCommands,
    ::testing::Values(
        FlowCase{"NoCommand", 1, {}, {1, 1}},
        FlowCase{"JumpToEntry2", 0, {{1, commandPositionJump, 2}}, {2, 0}},
        FlowCase{"JumpToEntry0", 2, {{1, commandPositionJump, 0}}, {0, 0}},
        FlowCase{"JumpToOrderCountIgnored", 1, {{1, commandPositionJump, 4}}, {1, 1}},
        FlowCase{"BreakToRow0", 0, {{1, commandPatternBreak, 0}}, {1, 0}},
        FlowCase{"BreakToRow10", 0, {{1, commandPatternBreak, 0x0A}}, {1, 10}},
        FlowCase{"BreakCountsRowsNotDigits", 0, {{1, commandPatternBreak, 0x10}}, {1, 16}},
        FlowCase{"BreakBeforeEndMarkerTurnsBack", 3, {{1, commandPatternBreak, 5}}, {0, 5}},
        FlowCase{"TwoJumpsLowerChannelDecides", 0, {{3, commandPositionJump, 1}, {2, commandPositionJump, 2}}, {2, 0}},
        FlowCase{"JumpAboveBreakBelow", 0, {{3, commandPositionJump, 2}, {2, commandPatternBreak, 5}}, {2, 5}},
        FlowCase{"BreakAboveJumpBelow", 0, {{3, commandPatternBreak, 5}, {2, commandPositionJump, 2}}, {2, 0}},
        FlowCase{"TwoBreaksSkipAnEntry", 0, {{3, commandPatternBreak, 5}, {2, commandPatternBreak, 7}}, {2, 7}}),
    [](const auto& info) { return info.param.name; });

TEST_F(Flow, TwoSpeedsOrTemposLowerChannelStands) {
    landing(0, {{3, commandSpeed, 3}, {2, commandSpeed, 4}, {5, commandSpeed, 0x40}, {4, commandSpeed, 0x50}});
    EXPECT_EQ(d.speed, 4);
    EXPECT_EQ(d.tempo, 0x50);
}

// Pattern 3 is the block's last: a break to row 200 counts past its end
// and reads empty rows there, never beyond the block.
TEST_F(Flow, BreakPastTheLastRowStaysInsideThePatternBlock) {
    landing(2, {{1, 3, 200}});
    EXPECT_EQ(d.row, 200);
    EXPECT_EQ(d.command[7], 0);
    uint32_t position = uint32_t(d.patternSegment) * 16 + d.patternOffset;
    EXPECT_LE(position, d.patternBlockEnd);
    for (int read = 0; read < 200; ++read) readRow();
    EXPECT_LE(uint32_t(d.patternSegment) * 16 + d.patternOffset, d.patternBlockEnd);
}

TEST(Divide48, MatchesWideDivisionForEveryDivisorSize) {
    std::mt19937_64 random(7);
    for (int i = 0; i < 100000; ++i) {
        uint64_t numerator = random() >> 16;
        uint32_t divisor = uint32_t(random() >> (32 + random() % 32));
        if (divisor == 0) continue;
        uint32_t expected = uint32_t(numerator / divisor);
        ASSERT_EQ(divide48(uint32_t(numerator), uint16_t(numerator >> 32), divisor), expected)
            << numerator << " / " << divisor;
    }
    EXPECT_EQ(divide48(351246, 0, 1712), 205u);
    EXPECT_EQ(divide48(0xFFFFFFFF, 0xFFFF, 1), 0xFFFFFFFFu);  // cut to 32 bits
    EXPECT_EQ(divide48(12345, 0, 0), 0u);                     // no division by zero
}

}  // namespace
