// playerInit, playerStart, playerStop and playerRowsPlayed on the emulated PC.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "player/player.h"
#include "player/player_data.h"
#include "support/trace_helpers.h"

using test::Lines;

namespace {

// Each test gets a machine from test::freshMachine(), while playerData is a global that the tests
// fill in and read directly. They compare three things: the port and DOS calls in the trace, the
// fields of playerData, and the machine's memory.
class PlayerControl : public ::testing::Test {
protected:
    void SetUp() override { machine = &test::freshMachine(); }
    // Interrupt 8 after playerStart, as the interrupt vector table holds it.
    FarAddress vector8() {
        // A vector takes 4 bytes, so number 8 lies at byte 32 of memory. The copy relies on
        // FarAddress having the table's own layout, offset word before segment word.
        FarAddress v;
        std::memcpy(&v, machine->memory().data() + 8 * 4, sizeof v);
        return v;
    }
    host::Machine* machine = nullptr;
};

TEST_F(PlayerControl, InitCompletesThePeriodTableByShiftingOctaveZero) {
    playerInit(0x220);
    const auto& period = playerData.periodTable;
    // C, F# and B of every octave: octave 0's periods halved once an octave.
    const uint32_t c[8] = {27392, 13696, 6848, 3424, 1712, 856, 428, 214};
    const uint32_t fSharp[8] = {19328, 9664, 4832, 2416, 1208, 604, 302, 151};
    // The B column is the one that shows the rounding: 14512 halves evenly down to 907, then the
    // odd values drop their half, 453, 226, 113. A table that rounded to nearest would fail here,
    // while the C and F# columns divide evenly all the way.
    const uint32_t b[8] = {14512, 7256, 3628, 1814, 907, 453, 226, 113};
    for (int octave = 0; octave < 8; ++octave) {
        EXPECT_EQ(period[octave * 12 + 0], c[octave]) << octave;
        EXPECT_EQ(period[octave * 12 + 6], fSharp[octave]) << octave;
        EXPECT_EQ(period[octave * 12 + 11], b[octave]) << octave;
    }
    EXPECT_EQ(playerData.basePort, 0x220);
    // The trace must equal the reset lines and nothing else, so playerInit may neither hook the
    // timer nor programme it; that is left to playerStart.
    EXPECT_EQ(test::takeMainTrace(), test::resetLines());
}

// Tempo, and the divisor bytes that programme the timer.
struct TempoCase {
    uint8_t headerTempo;
    uint8_t tempo;
    // The divisor's bytes as two hex digits each, in the form the trace prints them; the low byte
    // goes out first.
    const char* low;
    const char* high;
};

class PlayerStartTempo : public PlayerControl, public ::testing::WithParamInterface<TempoCase> {};

// The expected divisor is 186434 / tempo, rounded down. Tempo 125 gives 1491, which is 0x05D3, or
// about 800 interrupts a second: 16 for each of 50 ticks. Tempo 3 gives 62144, which still fits 16
// bits; tempo 2 would give 93217, which does not, and 0 cannot divide.
TEST_P(PlayerStartTempo, ProgrammesTheTimerAtSixteenInterruptsPerTick) {
    auto c = GetParam();
    playerInit(0x220);
    playerData.initialTempo = c.headerTempo;
    playerData.initialSpeed = 6;
    test::takeMainTrace();
    playerStart();
    Lines trace = test::takeMainTrace();
    // This must stop the test when it fails, because stepping back three lines from the end of a
    // shorter trace is undefined.
    ASSERT_GE(trace.size(), 3u);
    Lines tail(trace.end() - 3, trace.end());
    EXPECT_EQ(tail, (Lines{"out8 43 36", std::string("out8 40 ") + c.low,
                           std::string("out8 40 ") + c.high}));
    EXPECT_EQ(playerData.tempo, c.tempo);
}

// Header tempos 0 to 2 give no divisor that fits the timer: the format's
// default 125 stands in.
INSTANTIATE_TEST_SUITE_P(Tempos, PlayerStartTempo,
                         ::testing::Values(TempoCase{125, 125, "d3", "05"},  // 1491
                                           TempoCase{32, 32, "c2", "16"},    // 5826
                                           TempoCase{255, 255, "db", "02"},  // 731
                                           TempoCase{3, 3, "c0", "f2"},      // 62144
                                           TempoCase{0, 125, "d3", "05"},
                                           TempoCase{1, 125, "d3", "05"},
                                           TempoCase{2, 125, "d3", "05"}),
                         [](const auto& info) {
                             // Test names must be unique, so they come from the header tempo: four
                             // of the cases share the resulting tempo 125.
                             return "HeaderTempo" + std::to_string(info.param.headerTempo);
                         });

TEST_F(PlayerControl, StartResetsTheSongPansPlayedVoicesAndHooksTheTimer) {
    playerInit(0x220);
    // Channels left at 0xFF are unused: they get no pan write, and the two checked below keep pan
    // 0. A map value of 0 gives pan 3, and 1 gives pan 12.
    std::fill(std::begin(playerData.channelMap), std::end(playerData.channelMap), 0xFF);
    playerData.channelMap[0] = 0;
    playerData.channelMap[1] = 1;
    playerData.channelMap[2] = 1;
    playerData.channelMap[3] = 0;
    playerData.initialSpeed = 6;
    playerData.initialTempo = 125;
    // Leftovers of an earlier song on a channel that is not mapped: the three flags must be
    // cleared all the same, while volume and subTick must survive.
    playerData.active[9] = playerData.noteTrigger[9] = playerData.freqChanged[9] = 1;
    playerData.volume[9] = 40;
    playerData.subTick = 7;
    // Drops the reset that playerInit traced, since playerStart resets the card again and only
    // that second reset is expected below.
    test::takeMainTrace();

    playerStart();

    Lines expected = test::resetLines();
    const uint8_t pans[] = {3, 12, 12, 3};
    for (uint8_t voice = 0; voice < 4; ++voice) {
        expected = test::concat({expected, test::selectVoiceLines(voice), {"out8 323 0c", test::out8(0x325, pans[voice])}});
    }
    // The order matters: the old vector is read before it is replaced, or playerStop would have
    // nothing to restore, and the handler is in place before the timer gets its new rate.
    expected = test::concat({expected, {"dos 35 8", "dos 25 8 1000:104", "out8 43 36",
                                         "out8 40 d3", "out8 40 05"}});
    EXPECT_EQ(test::takeMainTrace(), expected);

    EXPECT_EQ(std::vector<uint8_t>(playerData.panTable, playerData.panTable + 6),
              (std::vector<uint8_t>{3, 12, 12, 3, 0, 0}));
    // The song stands on the last row before order 0 with one tick left, so the first tick moves
    // on to order 0, row 0.
    EXPECT_EQ(playerData.orderPos, -1);
    EXPECT_EQ(playerData.row, 63);
    EXPECT_EQ(playerData.speed, 6);
    EXPECT_EQ(playerData.tickCounter, 1);
    EXPECT_EQ(playerRowsPlayed(), 0u);
    EXPECT_EQ(playerData.active[9] | playerData.noteTrigger[9] | playerData.freqChanged[9], 0);
    EXPECT_EQ(playerData.volume[9], 40);  // the rest of the channel state stays
    EXPECT_EQ(playerData.subTick, 7);
    EXPECT_EQ(playerData.savedTimerVector.segment, host::biosTimerVector.segment);
    EXPECT_EQ(playerData.savedTimerVector.offset, host::biosTimerVector.offset);
    EXPECT_EQ(vector8().segment, host::tickEntryVector.segment);
    EXPECT_EQ(vector8().offset, host::tickEntryVector.offset);
}

TEST_F(PlayerControl, StopFadesOverSixtyFourRetracesThenRestoresAndStopsEveryVoice) {
    playerInit(0x220);
    playerData.initialTempo = 125;
    playerStart();
    // Gives every voice a different control value, so the stop lines show that each voice's own
    // register is read and written back: voice 4 reads 04 and writes 07.
    for (int v = 0; v < 32; ++v) machine->card().setVoiceRegister(v, 0x00, uint16_t(v << 8));
    machine->trace().clear();

    // Note the master volume at every retrace start the fade waits for.
    std::vector<int> volumeAtRetrace;
    bool inRetrace = false;
    // Bit 0x08 of port 0x3DA is set during vertical retrace. The listener notes the volume only
    // when the bit goes from clear to set, so repeated polls within one retrace count once.
    machine->trace().setListener([&](const host::TraceEvent& e) {
        if (e.kind != host::TraceEvent::Kind::In || e.port != 0x3DA) return;
        bool now = e.value & 0x08;
        if (now && !inRetrace) volumeAtRetrace.push_back(playerData.masterVolume);
        inRetrace = now;
    });
    playerStop();
    // The listener refers to local variables of this test and must not outlive them.
    machine->trace().setListener(nullptr);

    std::vector<int> expectedVolumes;
    for (int v = 63; v >= 0; --v) expectedVolumes.push_back(v);
    // The first poll may land inside a retrace already under way; only the
    // starts that end a wait count.
    if (volumeAtRetrace.size() == 65) volumeAtRetrace.erase(volumeAtRetrace.begin());
    EXPECT_EQ(volumeAtRetrace, expectedVolumes);
    EXPECT_EQ(playerData.masterVolume, 0);
    // 64 retraces at 70 Hz last about 0.91 s, in which a timer at 800 Hz interrupts some 730
    // times; the bound of 704 leaves a margin.
    EXPECT_GT(machine->cpu().timerInterrupts(), 64u * 11);  // the music played on meanwhile

    Lines trace = test::takeMainTrace();
    Lines afterFade;
    for (const auto& line : trace)
        if (line.rfind("in8 3da", 0) != 0) afterFade.push_back(line);
    // Divisor 0 means 65536 to the timer, the BIOS rate of about 18.2 Hz. The status polls were
    // filtered out above because their number depends on timing.
    Lines expected = {"dos 25 8 f000:fea5", "out8 43 36", "out8 40 00", "out8 40 00"};
    // Controls 0 to 31 have no interrupt enable (0x20) to clear: each goes
    // back with the stop bits 0x03 set.
    for (uint8_t v = 0; v < 32; ++v) expected = test::concat({expected, test::stopVoiceLines(v, v, uint8_t(v | 0x03))});
    EXPECT_EQ(afterFade, expected);
    EXPECT_EQ(vector8().segment, host::biosTimerVector.segment);
}

}  // namespace
