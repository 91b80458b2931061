// The voice pass: the exact port sequences of note starts, ramps, frequency
// writes and arpeggio steps, and the fade reaching the voices.
#include <gtest/gtest.h>

#include <cstdio>

#include "gf1/gf1.h"
#include "player/player.h"
#include "player/player_data.h"
#include "sequencer/sequencer.h"
#include "support/sequencer_harness.h"

using s3m::Entry;
using test::Lines;

namespace {

// Every voice's pan, as each pass writes it: channels 0 to 7 of the song
// alternate left (3) and right (12); the unplayed ones have 0.
Lines panLines() {
    const uint8_t pans[channelCount] = {3, 12, 3, 12, 3, 12, 3, 12};
    Lines lines;
    for (int v = 0; v < channelCount; ++v)
        lines = test::concat({lines, test::selectVoiceLines(uint8_t(v)), {"out8 323 0c", test::out8(0x325, pans[v])}});
    return lines;
}

Lines addressLines(uint8_t reg, uint32_t address) {
    return {test::out8(0x323, reg), test::out16(0x324, uint16_t(address >> 7)), test::out8(0x323, uint8_t(reg + 1)),
            test::out16(0x324, uint16_t(address << 9))};
}

Lines frequencyLines(uint8_t ch, uint16_t value) {
    return test::concat({test::selectVoiceLines(ch), {"out8 323 01", test::out16(0x324, value)}});
}

class VoiceUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        seq::resetSong();
        startSongWithoutNotes();
        for (int v = 0; v < channelCount; ++v) {  // every voice stopped, control 0x01
            gf1SelectVoice(uint8_t(v));
            gf1Write8(gf1RegVoiceControl, 0x01);
        }
        host::Machine::instance().trace().clear();
    }
    void startSongWithoutNotes() {
        seq::placePattern(0, seq::packPattern({}));
        seq::setOrders({0});
        playerStart();  // the pans; the handler does not run until interrupts do
    }
    // A channel with a note read and not yet started.
    void trigger(uint8_t ch, uint8_t outputVolume) {
        d.active[ch] = d.noteTrigger[ch] = 1;
        d.sampleAddr[ch] = 0x0101;
        d.sampleLength[ch] = 0x2000;
        d.freqValue[ch] = 0x12345;  // the card takes the low word
        d.outputVolume[ch] = outputVolume;
        d.freqChanged[ch] = 1;
    }
    Lines noteStartLines(uint8_t ch, uint32_t current, uint32_t start, uint32_t end,
                         uint8_t control, uint8_t outputVolume) {
        std::string voice = test::out8(0x322, ch);
        return test::concat({test::stopVoiceLines(ch, 0x01, 0x03), frequencyLines(ch, 0x2345),
                             {voice, voice}, addressLines(0x0A, current), addressLines(0x02, start),
                             addressLines(0x04, end), {"out8 323 00", test::out8(0x325, control)},
                             {"out8 220 01", "out8 323 4c", "out8 325 03"},
                             test::rampLines(ch, 0, outputVolume)});
    }
    PlayerData& d = playerData;
};

struct NoteStartCase {
    const char* name;
    uint8_t looped;
    uint16_t offset;
    uint32_t current, start, end;
    uint8_t control;
};

class NoteStart : public VoiceUpdate, public ::testing::WithParamInterface<NoteStartCase> {};

// Sample at card paragraph 0x101 (0x1010), 0x2000 bytes; the looped one
// loops from 0x800 to 0x2000. A channel that is not played gets its pan only.
TEST_P(NoteStart, WritesFrequencyAddressesAndControlThenRampsUp) {
    auto c = GetParam();
    trigger(2, 0xF0);
    d.looped[2] = c.looped;
    d.loopBegin[2] = 0x800;
    d.loopEnd[2] = c.looped ? 0x2000 : 0;
    d.sampleOffset[2] = c.offset;
    d.channelMap[9] = 0xFF;
    trigger(9, 0xF0);
    updateVoices();
    EXPECT_EQ(test::takeMainTrace(),
              test::concat({panLines(), noteStartLines(2, c.current, c.start, c.end, c.control, 0xF0)}));
    EXPECT_EQ(d.noteTrigger[2], 0);
    EXPECT_EQ(d.freqChanged[2], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoteStart,
    ::testing::Values(NoteStartCase{"OneShot", 0, 0, 0x1010, 0x1010, 0x3010, 0x00},
                      NoteStartCase{"OneShotWithOffset", 0, 0x400, 0x1410, 0x1410, 0x3010, 0x00},
                      NoteStartCase{"Looped", 1, 0, 0x1010, 0x1810, 0x3010, 0x08},
                      NoteStartCase{"LoopedWithOffset", 1, 0x400, 0x1410, 0x1810, 0x3010, 0x08}),
    [](const auto& info) { return info.param.name; });

// Channels 31 down to 0: two note starts around a sounding channel that is
// ramped to its volume and gets its changed frequency.
TEST_F(VoiceUpdate, ChannelPassRunsFromTheHighestChannel) {
    trigger(6, 0xE0);
    trigger(1, 0xC0);
    d.active[3] = 1;
    d.outputVolume[3] = 0xD0;
    d.freqValue[3] = 0x0400;
    d.freqChanged[3] = 1;
    updateVoices();
    EXPECT_EQ(test::takeMainTrace(),
              test::concat({panLines(), noteStartLines(6, 0x1010, 0x1010, 0x3010, 0, 0xE0),
                            test::rampLines(3, 0, 0xD0), frequencyLines(3, 0x0400),
                            noteStartLines(1, 0x1010, 0x1010, 0x3010, 0, 0xC0)}));
    EXPECT_EQ(d.freqChanged[3], 0);
}

std::vector<std::string> frequencyWrites(const Lines& trace) {
    std::vector<std::string> values;
    for (std::size_t i = 0; i + 1 < trace.size(); ++i)
        if (trace[i] == "out8 323 01") values.push_back(trace[i + 1].substr(10));
    return values;
}

// The note start and the first step both write freqValue; then X, Y, the
// note, ... A pending frequency change waits for the arpeggio's end.
TEST_F(VoiceUpdate, ArpeggioStepsThroughItsThreeFrequenciesHoldingFreqChanged) {
    trigger(0, 0xF0);
    d.freqValue[0] = 0x100;
    d.arpFreqX[0] = 0x200;
    d.arpFreqY[0] = 0x300;
    d.arpeggioOn[0] = 1;
    d.arpStep[0] = 0;
    updateVoices();
    EXPECT_EQ(frequencyWrites(test::takeMainTrace()), (std::vector<std::string>{"0100", "0100"}));
    EXPECT_EQ(d.arpStep[0], 1);
    d.freqChanged[0] = 1;
    std::vector<std::string> steps;
    for (int tick = 0; tick < 4; ++tick) {
        updateVoices();
        auto writes = frequencyWrites(test::takeMainTrace());
        ASSERT_EQ(writes.size(), 1u);
        steps.push_back(writes[0]);
        EXPECT_EQ(d.freqChanged[0], 1);
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"0200", "0300", "0100", "0200"}));
    d.arpeggioOn[0] = 0;
    updateVoices();
    EXPECT_EQ(frequencyWrites(test::takeMainTrace()), std::vector<std::string>{"0100"});
    EXPECT_EQ(d.freqChanged[0], 0);
}

// A cut stops the voice as a note start does; no later ramp raises the
// stopped voice's level until the next note.
TEST_F(VoiceUpdate, NoteCutStopsTheVoiceAndKeepsItSilent) {
    d.active[4] = 1;
    d.outputVolume[4] = 0xF0;
    d.noteCut[4] = 1;
    updateVoices();
    EXPECT_EQ(test::takeMainTrace(), test::concat({panLines(), test::stopVoiceLines(4, 0x01, 0x03)}));
    updateVoices();
    EXPECT_EQ(test::takeMainTrace(), panLines());
}

// Through the interrupts: a note with a sample-offset command, then a note
// without one on the next row still starts 0x400 bytes into the sample.
TEST(VoicesInPlay, SampleOffsetStaysForLaterNotes) {
    seq::resetSong();
    seq::setInstrument(1, 0x0101, 0x2000, 64);
    seq::placePattern(0, seq::packPattern({{0, {{0, s3m::noteByte(4, 0), 1, {}, commandSampleOffset, 0x04}}},
                                           {1, {{0, s3m::noteByte(4, 2), 1}}}}));
    seq::setOrders({0});
    playerData.initialSpeed = 1;
    seq::startSong();
    auto& m = host::Machine::instance();
    for (int row = 0; row < 2; ++row) {
        m.timeline().runInterrupts(16);
        Lines trace = seq::takeIrqTrace();
        EXPECT_NE(test::find(trace, test::concat({addressLines(0x0A, 0x1410), addressLines(0x02, 0x1410),
                                                  addressLines(0x04, 0x3010)})),
                  std::string::npos)
            << "row " << row;
    }
}

// While playerStop lowers masterVolume, every note (volume 64, one per row)
// ramps its voice to the volume byte of the master volume at its row read,
// one interrupt before the start: the fade may have taken one step since.
TEST(VoicesInPlay, FadeScalesNewVolumesByTheFallingMasterVolume) {
    seq::resetSong();
    seq::setInstrument(1, 0x0101, 0x2000, 64);
    std::map<int, std::vector<Entry>> rows;
    for (int r = 0; r < 64; ++r) rows[r] = {{0, s3m::noteByte(4, 0), 1}};
    seq::placePattern(0, seq::packPattern(rows));
    seq::setOrders({0});
    playerData.initialSpeed = 1;
    seq::startSong();
    auto& m = host::Machine::instance();
    m.trace().setRecording(false);
    std::vector<std::pair<int, int>> targets;  // ramp end written, master volume then
    std::string last;
    bool noteStart = false;
    m.trace().setListener([&](const host::TraceEvent& e) {
        std::string line = host::formatEvent(e);
        if (e.irq && line == "out8 323 4c") noteStart = true;  // the start's last step is its ramp
        // The ramp climbs from 0: its end bound is the target.
        if (e.irq && last == "out8 323 08" && noteStart) {
            targets.push_back({int(e.value), sharedLoad8(&playerData.masterVolume)});
            noteStart = false;
        }
        last = line;
    });
    playerStop();
    m.trace().setListener(nullptr);
    ASSERT_GT(targets.size(), 20u);
    const uint8_t* table = playerData.volumeTable;
    for (auto [written, master] : targets)
        EXPECT_TRUE(written == table[master] || written == table[master + 1])
            << written << " at master volume " << master;
    EXPECT_EQ(targets.front().first, 0xFF);
    EXPECT_LE(targets.back().first, table[2]);
}

}  // namespace
