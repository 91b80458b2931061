// The row reader: packed entries into ChannelState, the parameter memory, the
// order scan, and the bytes the format leaves without meaning.
#include <gtest/gtest.h>

#include "player/player.h"
#include "player/player_data.h"
#include "sequencer/command_list.h"
#include "sequencer/sequencer.h"
#include "support/sequencer_harness.h"

using seq::Bytes;
using s3m::Entry;

namespace {

// Pattern 0 holds `rows` (raw packed bytes, each row with its zero byte) and
// is the only order entry; the reader stands before the song's start.
void songOfRows(const Bytes& rows) {
    Bytes pattern{0, 0};
    pattern.insert(pattern.end(), rows.begin(), rows.end());
    pattern.resize(pattern.size() + 64, 0);  // further rows empty
    seq::placePattern(0, pattern);
    seq::setOrders({0});
    resetSongState();
}

class RowReader : public ::testing::Test {
protected:
    void SetUp() override {
        seq::resetSong();
        // Instrument 2: looped, volume 50, middle C at 8363 Hz.
        SampleSlot& slot = seq::setInstrument(2, 0x123, 1000, 50);
        slot.loopBegin = 10;
        slot.loopEnd = 500;
    }
    PlayerData& d = playerData;
};

// E5 41 02 20 04: channel 5, note C#4 with instrument 2, volume 32, command D
// with info 0; the parameter memory decides what becomes of info.
class PackedEntry : public RowReader, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(PackedEntry, DecodesNoteInstrumentVolumeAndCommand) {
    const uint8_t lastCommand = GetParam();
    d.lastCommand[5] = lastCommand;
    d.info[5] = 0x33;
    d.arpStep[5] = 2;
    d.vibratoPos[5] = 40;
    songOfRows({0xE5, 0x41, 0x02, 0x20, 0x04, 0x00, 0x00});
    readRow();
    EXPECT_EQ(d.noteTrigger[5], 1);
    EXPECT_EQ(d.active[5], 1);
    EXPECT_EQ(d.note[5], 49);
    EXPECT_EQ(d.sampleAddr[5], 0x123);
    EXPECT_EQ(d.sampleLength[5], 1000);
    EXPECT_EQ(d.loopBegin[5], 10);
    EXPECT_EQ(d.loopEnd[5], 500);
    EXPECT_EQ(d.looped[5], 1);
    EXPECT_EQ(d.freqNumeratorLow[5], 351246u);
    EXPECT_EQ(d.volume[5], 32);  // the volume byte overrides the default 50
    EXPECT_EQ(d.outputVolume[5], 0xEF);
    EXPECT_EQ(d.period[5], 1616u);
    EXPECT_EQ(d.basePeriod[5], 1616u);
    EXPECT_EQ(d.freqValue[5], 217u);
    EXPECT_EQ(d.command[5], commandVolumeSlide);
    EXPECT_EQ(d.lastCommand[5], commandVolumeSlide);
    bool kept = lastCommand == commandVolumeSlide;
    EXPECT_EQ(d.info[5], kept ? 0x33 : 0);
    EXPECT_EQ(d.arpStep[5], kept ? 2 : 0);
    EXPECT_EQ(d.vibratoPos[5], kept ? 40 : 0);
    EXPECT_EQ(d.row, 0);
    EXPECT_EQ(d.patternOffset, 2 + 7);
}

INSTANTIATE_TEST_SUITE_P(LastCommand, PackedEntry, ::testing::Values(commandVolumeSlide, commandNone, commandPortamentoDown));

TEST_F(RowReader, UnplayedChannelConsumesItsBytesAndChangesNothing) {
    d.channelMap[5] = 0xFF;
    songOfRows({0xE5, 0x41, 0x02, 0x20, 0x04, 0x00, 0x40, 10, 0x00});
    readRow();
    EXPECT_EQ(d.noteTrigger[5], 0);
    EXPECT_EQ(d.volume[5], 0);
    EXPECT_EQ(d.command[5], 0);
    EXPECT_EQ(d.lastCommand[5], 0);
    EXPECT_EQ(d.volume[0], 10);  // the entry behind it is read
}

TEST_F(RowReader, EmptyRowClearsCommandsAndArpeggioButKeepsLastCommand) {
    songOfRows({0x80, 10, 0x37, 0x00, 0x00});
    readRow();
    d.arpeggioOn[0] = 1;
    readRow();
    EXPECT_EQ(d.row, 1);
    EXPECT_EQ(d.command[0], 0);
    EXPECT_EQ(d.arpeggioOn[0], 0);
    EXPECT_EQ(d.lastCommand[0], commandArpeggio);
    EXPECT_EQ(d.info[0], 0x37);
}

struct MemoryCase {
    char lastCommand, command;  // letters
    uint8_t info;
    bool kept;  // the earlier info, arpStep and vibratoPos stay
};

class ParameterMemory : public RowReader, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(ParameterMemory, InfoZeroRepeatsOnlyTheSameCommandOfDToLAndQ) {
    auto c = GetParam();
    d.lastCommand[0] = commandOfLetter(c.lastCommand);
    d.info[0] = 0x22;
    d.arpStep[0] = 1;
    d.vibratoPos[0] = 9;
    songOfRows({0x80, commandOfLetter(c.command), c.info, 0x00});
    readRow();
    EXPECT_EQ(d.command[0], commandOfLetter(c.command));
    EXPECT_EQ(d.info[0], c.kept ? 0x22 : c.info);
    EXPECT_EQ(d.arpStep[0], c.kept ? 1 : 0);
    EXPECT_EQ(d.vibratoPos[0], c.kept ? 9 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterMemory,
    ::testing::Values(MemoryCase{'F', 'F', 0, true}, MemoryCase{'F', 'F', 0x02, false},
                      MemoryCase{'F', 'E', 0, false}, MemoryCase{'D', 'D', 0, true},
                      MemoryCase{'L', 'L', 0, true}, MemoryCase{'Q', 'Q', 0, true},
                      MemoryCase{'A', 'A', 0, false}, MemoryCase{'B', 'B', 0, false},
                      MemoryCase{'C', 'C', 0, false}, MemoryCase{'O', 'O', 0, false},
                      MemoryCase{'M', 'M', 0, false}, MemoryCase{'T', 'T', 0, false}));

struct OrderCase {
    const char* name;
    std::vector<uint8_t> orders;   // the whole 256-entry list; the rest is 0xFE
    std::vector<uint8_t> played;   // the patterns of the first pattern starts
};

class OrderScan : public RowReader, public ::testing::WithParamInterface<OrderCase> {};

// Pattern starts found by reading 64 rows per pattern; a list without a
// reachable pattern ends the song.
TEST_P(OrderScan, FollowsTheListAndEndsWhenItHoldsNoPattern) {
    auto c = GetParam();
    for (int p = 0; p < 8; ++p) seq::placePattern(p, seq::packPattern({}));
    std::fill(std::begin(d.orderList), std::end(d.orderList), 0xFE);
    std::copy(c.orders.begin(), c.orders.end(), d.orderList);
    d.orderCount = uint16_t(c.orders.size());
    resetSongState();
    std::vector<uint8_t> played;
    for (int read = 0; read < 64 * 4 && !d.songEnded; ++read) {
        readRow();
        if (!d.songEnded && d.row == 0) played.push_back(d.orderList[d.orderPos]);
    }
    std::vector<uint8_t> expected;  // the played patterns, round and round
    for (size_t i = 0; i < 4 && !c.played.empty(); ++i) expected.push_back(c.played[i % c.played.size()]);
    EXPECT_EQ(played, expected);
    EXPECT_EQ(d.songEnded, c.played.empty());
}

std::vector<uint8_t> withAt(int position, uint8_t value) {
    std::vector<uint8_t> list(256, 0xFE);
    list[position] = value;
    return list;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, OrderScan,
    ::testing::Values(OrderCase{"SkipsMarkersAtTheHead", {0xFE, 3, 0xFF}, {3}},
                      OrderCase{"TurnsBackAtTheEndMarker", {2, 0xFE, 0xFE, 7, 0xFF}, {2, 7}},
                      OrderCase{"TurnsBackAtTheListsEnd", withAt(200, 4), {4}},
                      OrderCase{"OnlyMarkers", {0xFE, 0xFE, 0xFF}, {}},
                      OrderCase{"EndMarkerFirst", {0xFF, 5, 6}, {}},
                      OrderCase{"NoEndMarkerNoPattern", withAt(0, 0xFE), {}}),
    [](const auto& info) { return info.param.name; });

TEST_F(RowReader, EndedSongReadsNothingAndSilencesEveryChannel) {
    songOfRows({0x40, 30, 0x00});
    readRow();
    ASSERT_EQ(d.volume[0], 30);
    d.orderList[0] = 0xFE;  // the pattern entry gone: the next scan finds none
    d.orderList[1] = 0xFF;
    d.row = 63;
    readRow();
    EXPECT_EQ(d.songEnded, 1);
    for (int ch = 0; ch < channelCount; ++ch) EXPECT_EQ(d.outputVolume[ch], 0) << ch;
    d.orderList[0] = 0;
    uint16_t offset = d.patternOffset;
    readRow();
    EXPECT_EQ(d.patternOffset, offset);
    EXPECT_EQ(d.volume[0], 0);
}

TEST_F(RowReader, PatternNumbersAtOrAbovePatternCountPlayEmpty) {
    seq::placePattern(0, seq::packPattern({}));
    seq::placePattern(1, seq::packPattern({{0, {{0, s3m::noteByte(4, 0), 2, 40}}}}));
    d.patternCount = 1;  // pattern 1's slot holds a real pattern, but the module has one
    seq::setOrders({1, 0xFF});
    resetSongState();
    for (int read = 0; read < 64; ++read) readRow();
    EXPECT_EQ(d.noteTrigger[0], 0);
    EXPECT_EQ(d.volume[0], 0);
}

struct InstrumentCase {
    const char* name;
    uint8_t instrument;
    uint16_t length;
    uint8_t looped, volume, outputVolume;
    uint32_t freqValue;
};

class Instruments : public RowReader, public ::testing::WithParamInterface<InstrumentCase> {};

// Instrument count 3: 1 is a one-shot sample of volume 80, 2 the looped one;
// 4 (not in the module) and 150 (past the table) act as empty records.
TEST_P(Instruments, NoteTakesTheInstrumentsRecord) {
    auto c = GetParam();
    d.instrumentCount = 3;
    seq::setInstrument(1, 0x200, 300, 80);
    songOfRows({0x20, s3m::noteByte(4, 0), c.instrument, 0x00});
    readRow();
    EXPECT_EQ(d.noteTrigger[0], 1);
    EXPECT_EQ(d.sampleLength[0], c.length);
    EXPECT_EQ(d.looped[0], c.looped);
    EXPECT_EQ(d.volume[0], c.volume);
    EXPECT_EQ(d.outputVolume[0], c.outputVolume);
    EXPECT_EQ(d.freqValue[0], c.freqValue);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Instruments,
    ::testing::Values(InstrumentCase{"OneShotVolumeAbove64", 1, 300, 0, 64, 0xFF, 205},
                      InstrumentCase{"Looped", 2, 1000, 1, 50, 0xF9, 205},
                      InstrumentCase{"AboveInstrumentCount", 4, 0, 0, 0, 0xA4, 0},
                      InstrumentCase{"Above100", 150, 0, 0, 0, 0xA4, 0}),
    [](const auto& info) { return info.param.name; });

TEST_F(RowReader, InstrumentZeroStartsTheNoteWithTheChannelsSampleAndVolume) {
    songOfRows({0x20, s3m::noteByte(4, 0), 2, 0x00, 0x20, s3m::noteByte(5, 0), 0, 0x00});
    readRow();
    d.noteTrigger[0] = 0;
    d.volume[0] = 20;
    readRow();
    EXPECT_EQ(d.noteTrigger[0], 1);
    EXPECT_EQ(d.note[0], 60);
    EXPECT_EQ(d.sampleAddr[0], 0x123);
    EXPECT_EQ(d.volume[0], 20);
    EXPECT_EQ(d.freqValue[0], 351246u / 856);
}

struct VolumeCase {
    uint8_t masterVolume, volumeByte, stored, outputVolume;
};

class Volumes : public RowReader, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(Volumes, OutputVolumeScalesByMasterVolume) {
    auto c = GetParam();
    d.masterVolume = c.masterVolume;
    songOfRows({0x40, c.volumeByte, 0x00});
    readRow();
    EXPECT_EQ(d.volume[0], c.stored);
    EXPECT_EQ(d.outputVolume[0], c.outputVolume);
}

INSTANTIATE_TEST_SUITE_P(Cases, Volumes,
                         ::testing::Values(VolumeCase{64, 0, 0, 0xA4}, VolumeCase{64, 64, 64, 0xFF},
                                           VolumeCase{64, 33, 33, 0xF0},
                                           VolumeCase{32, 64, 64, 0xEF},
                                           VolumeCase{0, 64, 64, 0xA4},
                                           VolumeCase{64, 65, 64, 0xFF},
                                           VolumeCase{64, 255, 64, 0xFF},
                                           VolumeCase{48, 255, 64, 0xF8}));

struct NoteCase {
    uint8_t noteByte;
    uint32_t c2spd;
    uint8_t note;
    uint32_t period, freqValue;
};

class Notes : public RowReader, public ::testing::WithParamInterface<NoteCase> {};

TEST_P(Notes, PeriodFromTheTableAndFrequencyFromTheNumerator) {
    auto c = GetParam();
    seq::setInstrument(3, 1, 100, 64, c.c2spd);
    songOfRows({0x20, c.noteByte, 3, 0x00});
    readRow();
    EXPECT_EQ(d.note[0], c.note);
    EXPECT_EQ(d.period[0], c.period);
    EXPECT_EQ(d.freqValue[0], c.freqValue);
}

INSTANTIATE_TEST_SUITE_P(Cases, Notes,
                         ::testing::Values(NoteCase{0x40, 8363, 48, 1712, 205},
                                           NoteCase{0x41, 8363, 49, 1616, 217},
                                           NoteCase{0x7B, 8363, 95, 113, 3108},
                                           NoteCase{0x00, 8363, 0, 27392, 12},
                                           NoteCase{0x40, 44100, 48, 1712, 1081},
                                           NoteCase{0x7B, 65535, 95, 113, 24358}));

struct NoNoteCase {
    const char* name;
    uint8_t noteByte;
    uint8_t cut;
};

class NoteBytesWithoutANote : public RowReader,
                              public ::testing::WithParamInterface<NoNoteCase> {};

// The channel keeps its note and period; the named instrument's volume and
// sample become the channel's for the notes that follow; 0xFE cuts.
TEST_P(NoteBytesWithoutANote, StartNothingButTakeTheInstrument) {
    auto c = GetParam();
    seq::setInstrument(1, 0x300, 700, 40);
    songOfRows({0x20, s3m::noteByte(4, 0), 1, 0x00, 0x20, c.noteByte, 2, 0x00});
    readRow();
    d.noteTrigger[0] = 0;
    readRow();
    EXPECT_EQ(d.noteTrigger[0], 0);
    EXPECT_EQ(d.noteCut[0], c.cut);
    EXPECT_EQ(d.note[0], 48);
    EXPECT_EQ(d.period[0], 1712u);
    EXPECT_EQ(d.volume[0], 50);
    EXPECT_EQ(d.sampleAddr[0], 0x123);
    EXPECT_EQ(d.sampleLength[0], 1000);
    EXPECT_EQ(d.looped[0], 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoteBytesWithoutANote,
                         ::testing::Values(NoNoteCase{"NoNote", 0xFF, 0},
                                           NoNoteCase{"NoteCut", 0xFE, 1},
                                           NoNoteCase{"SemitonePastB7", 0x7C, 0},
                                           NoNoteCase{"Octave8", 0x80, 0}),
                         [](const auto& info) { return info.param.name; });

// At most one entry per channel: the 33rd entry of a row is read as the next
// row, while a full row of 32 entries ends at its zero byte.
TEST_F(RowReader, RowsEndAfterThirtyTwoEntries) {
    Bytes rows;
    for (int i = 0; i < 32; ++i) rows.insert(rows.end(), {0x40, uint8_t(i)});
    rows.push_back(0);
    for (int i = 0; i < 33; ++i) rows.insert(rows.end(), {0x41, uint8_t(i)});
    rows.push_back(0);
    songOfRows(rows);
    readRow();
    EXPECT_EQ(d.volume[0], 31);
    readRow();
    EXPECT_EQ(d.volume[1], 31);
    readRow();
    EXPECT_EQ(d.volume[1], 32);
    EXPECT_EQ(d.row, 2);
}

}  // namespace

namespace {

// The block ends after row 1 of the only pattern; what lies in memory beyond
// it is never read: rows 2 on are empty and the position stays at the end.
TEST_F(RowReader, RowsPastThePatternBlocksEndReadAsEmpty) {
    seq::placePattern(0, {0, 0, 0x40, 10, 0x00, 0x41, 20, 0x00});
    seq::setOrders({0});
    uint8_t* beyond = host::conventional(seq::harnessPatternSegment, 8);
    for (int i = 0; i < 64; ++i) beyond[i] = i % 2 ? 0x30 : 0x42;  // volume 0x30 on channel 2
    resetSongState();
    for (int read = 0; read < 64; ++read) readRow();
    EXPECT_EQ(d.volume[0], 10);
    EXPECT_EQ(d.volume[1], 20);
    EXPECT_EQ(d.volume[2], 0);
    EXPECT_EQ(uint32_t(d.patternSegment) * 16 + d.patternOffset, d.patternBlockEnd);
    EXPECT_EQ(d.row, 63);
}

}  // namespace
