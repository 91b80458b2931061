// The module loader on modules built in code: the module tables, the reader
// calls (from the trace's DOS seek and read lines), the pattern block in
// conventional memory and the samples in card memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <optional>

#include "launcher/launcher.h"
#include "player/player_data.h"
#include "support/loader_harness.h"
#include "tools/s3m/module_builder.h"
#include "support/trace_helpers.h"

using s3m::ModuleBuilder;
using test::ReaderCall;

namespace {

// Segment where the pattern block must land. The tests also tell the block's reads from reads into
// the player's tables by a segment at or above this one.
constexpr uint16_t buffer = test::patternBufferSegment;

// The values wrap after 0xFF, so the content repeats every 256 bytes: ramp(300) holds 0 again at
// index 256.
std::vector<uint8_t> ramp(std::size_t count, uint8_t first = 0) {
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// Only the data is set; the other fields keep the builder's defaults, and tests change them on the
// returned sample.
s3m::Sample sampleOf(std::size_t length, uint8_t first = 0) {
    return {.data = ramp(length, first)};
}

// A pattern of exactly `bytes` bytes with its length word; the rest is a
// ramp, so that each pattern's bytes can be told from its neighbours'.
s3m::Pattern patternOf(uint16_t bytes, uint8_t first) {
    // The count must be at least 2, because the first two bytes are overwritten with the length,
    // low byte first: 0x3F88 is stored as 88 3F.
    s3m::Pattern p;
    std::vector<uint8_t> raw = ramp(bytes, first);
    raw[0] = uint8_t(bytes);
    raw[1] = uint8_t(bytes >> 8);
    p.raw = raw;
    return p;
}

// The bytes of the file from `position`.
std::vector<uint8_t> fileBytes(const std::vector<uint8_t>& file, uint32_t position,
                               std::size_t count) {
    // Nothing is clipped here, so the whole range must lie inside the file.
    return {file.begin() + position, file.begin() + position + count};
}

// The vector is taken by value, so the caller's file bytes stay as they were and can be compared
// again.
std::vector<uint8_t> xor7f(std::vector<uint8_t> bytes) {
    for (auto& b : bytes) b ^= 0x7F;
    return bytes;
}

// Builds the reader call expected for a read into one of the player's own objects, with the
// object's address split into segment and offset by farAddressOf.
ReaderCall into(uint32_t position, uint16_t count, const void* object) {
    FarAddress far = farAddressOf(object);
    return {position, count, far.segment, far.offset};
}

// A linear address lets ranges be compared whatever segment and offset pair a call used to reach
// them.
uint32_t linearOf(const void* object) {
    FarAddress far = farAddressOf(object);
    return host::ConventionalMemory::linear(far.segment, far.offset);
}

// A module of two orders, `samples` and two small patterns.
ModuleBuilder moduleWith(std::vector<s3m::Sample> samples) {
    ModuleBuilder m;
    m.orders = {0, 1};
    m.samples = std::move(samples);
    m.patterns.resize(2);
    return m;
}


// --- Module header --------------------------------------------------------

TEST(LoaderHeader, ChannelSettingsGiveLeftRightOrNotPlayed) {
    struct Case {
        uint8_t setting, side;
    };
    // The cases sit on both edges of each range: 0x07 is the last left setting, 0x08 the first
    // right one, 0x0F the last right one and 0x10 the first not played. 0x80 and 0x88 show that
    // the high bit is not masked off before the choice.
    const Case cases[] = {
        {0x00, 0}, {0x03, 0}, {0x07, 0}, {0x08, 1}, {0x0C, 1}, {0x0F, 1}, {0x10, 0xFF},
        {0x17, 0xFF}, {0x18, 0xFF}, {0x1F, 0xFF}, {0x20, 0xFF}, {0x7F, 0xFF}, {0x80, 0xFF},
        {0x87, 0xFF}, {0x88, 0xFF}, {0xFE, 0xFF}, {0xFF, 0xFF},
    };
    ModuleBuilder m = moduleWith({sampleOf(8)});
    // Channels without a case are set to 0xFF, which is why the loop below expects 0xFF for them.
    m.channels.fill(0xFF);
    for (std::size_t i = 0; i < std::size(cases); ++i) m.channels[i] = cases[i].setting;
    test::loadModule(m.build());
    for (int ch = 0; ch < channelCount; ++ch) {
        uint8_t expected = ch < int(std::size(cases)) ? cases[ch].side : 0xFF;
        EXPECT_EQ(playerData.channelMap[ch], expected) << "channel " << ch << " setting "
                                              << int(m.channels[ch]);
    }
}

TEST(LoaderHeader, CountsSpeedAndTempoAsStored) {
    ModuleBuilder m = moduleWith({sampleOf(8), sampleOf(8), sampleOf(8)});
    // The markers 0xFE and 0xFF count as entries, and so does 7, though the module has only two
    // patterns. The list is copied through to its stored count and does not stop at 0xFF.
    m.orders = {1, 0xFE, 0, 0xFF, 7};
    m.speed = 3;
    m.tempo = 2;  // taken as it stands, however slow
    EXPECT_EQ(test::loadModule(m.build()).result, 0);
    EXPECT_EQ(playerData.orderCount, 5);
    EXPECT_EQ(playerData.instrumentCount, 3);
    EXPECT_EQ(playerData.patternCount, 2);
    // The load sets both the initial values and the running ones, so each is checked twice.
    EXPECT_EQ(playerData.initialSpeed, 3);
    EXPECT_EQ(playerData.speed, 3);
    EXPECT_EQ(playerData.initialTempo, 2);
    EXPECT_EQ(playerData.tempo, 2);
    EXPECT_EQ(std::vector<uint8_t>(playerData.orderList, playerData.orderList + 5), m.orders);
}

TEST(LoaderHeader, OrderListBeyondItsCountKeepsWhatItHeld) {
    // Zero orders is the edge case: the read is still made, with a count of 0, and must change
    // nothing.
    for (std::size_t orders : {std::size_t(0), std::size_t(3)}) {
        SCOPED_TRACE(orders);
        ModuleBuilder m = moduleWith({sampleOf(8)});
        m.orders = ramp(orders, 0x40);
        test::freshPlayer();
        // The marker is written after the player is reset and before the load, so a byte that
        // still reads 0xAB was left alone. The ramp from 0x40 cannot be mistaken for it.
        std::fill(std::begin(playerData.orderList), std::end(playerData.orderList), 0xAB);
        test::ModuleFile file(m.build());
        auto calls = test::runLoad(file.path()).calls;
        ASSERT_GE(calls.size(), 2u);
        // The order list is the second read, directly after the header's.
        EXPECT_EQ(calls[1], into(0x60, uint16_t(orders), playerData.orderList));
        for (std::size_t i = 0; i < orderSlots; ++i)
            ASSERT_EQ(playerData.orderList[i], i < orders ? 0x40 + i : 0xAB) << i;
    }
}

// --- Instrument headers ---------------------------------------------------

TEST(LoaderInstruments, MiddleCRateTimes42InTheNumeratorLowPartOnly) {
    struct Case {
        uint32_t c2spd, numerator;
    };
    // 0x1AC44 is 0x10000 + 44100 and so gives the same product as 44100. 0xFFFF * 42 = 2752470
    // needs more than 16 bits, so the product itself must not be cut to a word.
    const Case cases[] = {
        {8363, 351246}, {44100, 1852200}, {0x1AC44, 1852200},  // only the low 16 bits count
        {0, 0},         {0xFFFF, 2752470}, {0x80000001, 42},
    };
    std::vector<s3m::Sample> samples;
    for (const auto& c : cases) {
        samples.push_back(sampleOf(4));
        samples.back().c2spd = c.c2spd;
    }
    test::loadModule(moduleWith(samples).build());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(playerData.sampleTable[i].freqNumeratorLow, cases[i].numerator) << cases[i].c2spd;
        // The largest product still fits the low part, so the high part stays 0 in each case.
        EXPECT_EQ(playerData.sampleTable[i].freqNumeratorHigh, 0);
    }
}

TEST(LoaderInstruments, SlotTakesTheLow16BitsOfLengthAndLoopAndTheVolume) {
    // 0x10005 and 0x3012C lose their upper words and become 5 and 300, while the length of 300
    // fits and is kept whole.
    s3m::Sample s = sampleOf(300);
    s.loopBegin = 0x10005;
    s.loopEnd = 0x3012C;
    s.volume = 0xC8;  // out of range, taken as it stands
    test::loadModule(moduleWith({s}).build());
    const SampleSlot& slot = playerData.sampleTable[0];
    EXPECT_EQ(slot.length, 300);
    EXPECT_EQ(slot.loopBegin, 0x0005);
    EXPECT_EQ(slot.loopEnd, 0x012C);
    EXPECT_EQ(slot.volume, 0x00C8);
    EXPECT_EQ(slot.dataParagraph, 0x01);  // now its card paragraph
}

TEST(LoaderInstruments, LengthAbove64KBIsTakenModulo64KB) {
    // 0x10010 bytes stored; the slot holds 0x10, and only those are uploaded.
    ModuleBuilder m = moduleWith({sampleOf(0x10010, 1)});
    auto file = m.build();
    // The stored length is 0x10010, and its low word 0x10 is what the slot, the read and the
    // upload all work with.
    auto calls = test::loadModule(file).calls;
    EXPECT_EQ(playerData.sampleTable[0].length, 0x10);
    // The last read of the load is the sample's only one: a single chunk of 0x10 bytes.
    EXPECT_EQ(calls.back(), into(m.layout().sampleOffsets[0], 0x10, playerData.stagingBuffer));
    EXPECT_EQ(test::cardBytes(0x10, 0x10), xor7f(fileBytes(file, m.layout().sampleOffsets[0], 0x10)));
    // The ramp starts at 1, so data uploaded past the first 0x10 bytes would show up here as
    // something other than zeros.
    EXPECT_EQ(test::cardBytes(0x20, 0x100), std::vector<uint8_t>(0x100, 0));
}


TEST(LoaderInstruments, NonSampleInstrumentsStayEmptyGetNoCardMemoryAndDoNotEndThePatterns) {
    // Types 0 and 2 come first and their data lies lowest in the file.
    std::vector<s3m::Sample> samples = {sampleOf(100), sampleOf(50), sampleOf(32, 0x20)};
    // Both instruments carry data on purpose: if the loader looked only at the length and not at
    // the type, it would upload them.
    samples[0].type = 0;
    samples[1].type = 2;
    ModuleBuilder m = moduleWith(samples);
    auto file = m.build();
    auto layout = m.layout();
    auto calls = test::loadModule(file).calls;

    // The whole slot is compared with a zeroed one, so no field may be filled from the header of
    // an instrument that is not a sample.
    const SampleSlot zero{};
    for (int i : {0, 1}) {
        EXPECT_EQ(std::memcmp(&playerData.sampleTable[i], &zero, sizeof zero), 0) << i;
        // No read may start at the data of a skipped instrument.
        for (const auto& c : calls) EXPECT_NE(c.position, layout.sampleOffsets[i]) << c;
    }
    // This is a paragraph in the file, taken from the lowest real sample, whereas dataParagraph on
    // the next line is a paragraph on the card. The skipped instruments use up no card paragraph,
    // so the third one gets the first.
    EXPECT_EQ(playerData.firstSamplePara, layout.sampleOffsets[2] / 16);
    EXPECT_EQ(playerData.sampleTable[2].dataParagraph, 0x01);
    EXPECT_EQ(test::cardBytes(0x10, 32), xor7f(samples[2].data));
    // The pattern block runs up to the one real sample, over the others' data.
    EXPECT_EQ(playerData.patternBlockEnd - playerData.patternBlockStart,
              layout.sampleOffsets[2] - layout.patternOffsets[0]);
}

// --- Samples in card memory -----------------------------------------------

TEST(LoaderSamples, EachSampleBeginsOnTheFirstCardParagraphAboveThePreviousOne) {
    struct Case {
        const char* name;
        std::vector<std::size_t> lengths;
        std::vector<uint16_t> paragraphs;  // 0: keeps its file paragraph, not uploaded
    };
    // The next paragraph is end / 16 + 1. 1000 bytes from 0x10 end at 0x3F8, so the next sample
    // goes to 0x40; 4096 bytes from 0x400 end at 0x1400, exactly on a boundary, and the next goes
    // to 0x141 and not 0x140. 0xFFFF bytes from 0x10 end at 0x1000F, which gives 0x1001.
    const Case cases[] = {
        {"FirstAt0x10ThenPacked", {1000, 4096, 1}, {0x01, 0x40, 0x141}},
        {"EndOnABoundaryLeavesAParagraph", {16, 32, 1}, {0x01, 0x03, 0x06}},
        {"EmptySamplesTakeNoRoom", {0, 17, 0, 1}, {0, 0x01, 0, 0x03}},
        {"FullLengthSamples", {0xFFFF, 0xFFFF, 2}, {0x01, 0x1001, 0x2001}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<s3m::Sample> samples;
        // Each sample's ramp starts at another value (1, 0x32, 0x63), so a sample stored in
        // another's place is noticed.
        for (std::size_t i = 0; i < c.lengths.size(); ++i)
            samples.push_back(sampleOf(c.lengths[i], uint8_t(0x31 * i + 1)));
        ModuleBuilder m = moduleWith(samples);
        auto layout = m.layout();
        auto calls = test::loadModule(m.build()).calls;
        uint32_t end = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const SampleSlot& slot = playerData.sampleTable[i];
            // An empty sample keeps the file paragraph in its slot and does not move the end, so
            // the next one is placed as if it were not there.
            if (c.paragraphs[i] == 0) {
                EXPECT_EQ(slot.dataParagraph, layout.sampleOffsets[i] / 16) << i;
                continue;
            }
            ASSERT_EQ(slot.dataParagraph, c.paragraphs[i]) << i;
            uint32_t at = uint32_t(slot.dataParagraph) * 16;
            // Card memory starts out zeroed, so a zero gap shows that nothing was written between
            // two samples: after the first 1000 bytes that is 0x3F8 to 0x3FF.
            EXPECT_EQ(test::cardBytes(end, at - end), std::vector<uint8_t>(at - end, 0))
                << "unwritten gap before sample " << i;
            EXPECT_EQ(test::cardBytes(at, c.lengths[i]), xor7f(samples[i].data)) << i;
            end = at + uint32_t(c.lengths[i]);
        }
        // The upload must also stop at the last sample's final byte.
        EXPECT_EQ(test::cardBytes(end, 64), std::vector<uint8_t>(64, 0));
    }
}

TEST(LoaderSamples, SamplesAreReadInChunksOf4096BytesThroughTheStagingBuffer) {
    struct Case {
        std::size_t length;
        std::vector<uint16_t> chunks;
    };
    // The lengths cover a chunk that is not full, one exactly full, and one byte more. 0xFFFF is
    // fifteen full chunks and a last one of 0xFFF, so no empty read follows an exact fit.
    const Case cases[] = {
        {1, {1}},
        {0x1000, {0x1000}},
        {0x1001, {0x1000, 1}},
        {0x2345, {0x1000, 0x1000, 0x345}},
        {0xFFFF, {0x1000, 0x1000, 0x1000, 0x1000, 0x1000, 0x1000, 0x1000, 0x1000, 0x1000,
                  0x1000, 0x1000, 0x1000, 0x1000, 0x1000, 0x1000, 0xFFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        // A 5-byte sample first: the chunks of the second follow its one read.
        std::vector<s3m::Sample> samples = {sampleOf(5), sampleOf(c.length, 0x55)};
        samples[1].data[0x0FFF % c.length] = 0xEE;  // the last byte of the first chunk
        ModuleBuilder m = moduleWith(samples);
        uint32_t f = m.layout().sampleOffsets[1];
        auto calls = test::loadModule(m.build()).calls;
        std::vector<ReaderCall> expected;
        // Each chunk goes to the start of the staging buffer while the file position moves on by
        // 0x1000, so a chunk must be on the card before the next is read.
        for (std::size_t i = 0; i < c.chunks.size(); ++i)
            expected.push_back(into(f + 0x1000 * uint32_t(i), c.chunks[i], playerData.stagingBuffer));
        // Checked first, because stepping back from the end by more calls than there are would
        // leave the vector.
        ASSERT_GE(calls.size(), expected.size());
        EXPECT_EQ(std::vector<ReaderCall>(calls.end() - long(expected.size()), calls.end()),
                  expected);
        // The 5-byte sample ends at 0x15, which puts this one at 0x20. The comparison spans the
        // chunk borders, so a byte lost or doubled there would shift the rest.
        EXPECT_EQ(test::cardBytes(0x20, c.length), xor7f(samples[1].data));
    }
}

TEST(LoaderSamples, FileBytesArriveXor7F) {
    // Unsigned file bytes become signed card bytes 127 - u: inverted.
    const std::vector<uint8_t> file = {0x00, 0x80, 0xFF, 0x7F, 0x01, 0xFE, 0x40};
    // Seen as signed bytes, 0x00 becomes 127, 0x80 becomes -1 and 0xFF becomes -128.
    const std::vector<uint8_t> card = {0x7F, 0xFF, 0x80, 0x00, 0x7E, 0x81, 0x3F};
    test::loadModule(moduleWith({{.data = file}}).build());
    EXPECT_EQ(test::cardBytes(0x10, card.size()), card);
    // The first card paragraph is left unwritten, as samples begin at 0x10.
    EXPECT_EQ(test::cardBytes(0x00, 0x10), std::vector<uint8_t>(0x10, 0));
}

TEST(LoaderSamples, EveryByteIsWrittenAtItsFullAddressInFivePortWrites) {
    // The first sample ends at 0x1000E and the second begins at 0x10010.
    ModuleBuilder m = moduleWith({sampleOf(0xFFFF), {.data = {0x00, 0x80}}});
    test::freshPlayer();
    test::ModuleFile file(m.build());
    auto& machine = host::Machine::instance();
    // Recording is switched on after the reset and before the load, so the trace holds the
    // upload's single port writes.
    machine.trace().setRecording(true);
    test::runLoad(file.path());
    test::Lines lines = test::takeMainTrace();
    test::Lines ports;
    // The file calls are dropped, which leaves the port accesses in their order.
    for (auto& line : lines)
        if (line.rfind("dos ", 0) != 0) ports.push_back(line);
    ASSERT_GE(ports.size(), 15u);
    // Each group sets the low 16 address bits through register 43, the upper bits through register
    // 44, and then writes the data byte. The first sample's last byte is ramp value 0xFE, which
    // becomes 0x81 at 0x1000E; 0x00 and 0x80 become 0x7F and 0xFF at 0x10010 and 0x10011. The
    // address is sent in full even for neighbouring bytes.
    const test::Lines expected = {
        "out8 323 43", "out16 324 000e", "out8 323 44", "out8 325 01", "out8 327 81",
        "out8 323 43", "out16 324 0010", "out8 323 44", "out8 325 01", "out8 327 7f",
        "out8 323 43", "out16 324 0011", "out8 323 44", "out8 325 01", "out8 327 ff",
    };
    EXPECT_EQ(test::Lines(ports.end() - 15, ports.end()), expected);
    // 0xFFFF + 2 bytes at five writes each make 327685 lines, so one more or one fewer port access
    // anywhere in the load fails here.
    EXPECT_EQ(ports.size(), 5u * (0xFFFF + 2)) << "the load writes nothing but the samples";
}

TEST(LoaderSamples, TheUploadLeavesTheSameCardWhetherTheBusIsWatchedOrNot) {
    // Unwatched, the machine takes each run in one step; watched, every
    // byte's five writes reach the card. A run ends at 0x1000F, the next
    // starts in the second 64 KB bank.
    ModuleBuilder m = moduleWith({sampleOf(0xFFFF, 7), {.data = {0x00, 0x80, 0x33}}});
    test::ModuleFile file(m.build());
    auto cardAfterLoad = [&](bool watched) {
        // Each run starts from a reset player and machine, so the second cannot pass on what the
        // first left in card memory.
        test::freshPlayer();
        auto& machine = host::Machine::instance();
        machine.trace().setRecording(watched);
        test::runLoad(file.path());
        // Recording ends before the card is read back, which keeps the port reads below out of the
        // trace.
        machine.trace().setRecording(false);
        // Card memory, then the register select and the card-memory address
        // as the card's ports read them back.
        std::vector<uint8_t> state = test::cardBytes(0, 0x10020);
        emu::Gf1Card& card = machine.card();
        // The selected register has to be read first, because the writes to 0x323 below replace
        // it.
        state.push_back(card.read8(0x323));
        // Bit 7 added to a register number selects it for reading back, so the address is looked
        // at and not changed.
        card.write8(0x323, 0x43 | 0x80);
        state.push_back(card.read8(0x324));
        state.push_back(card.read8(0x325));
        card.write8(0x323, 0x44 | 0x80);
        state.push_back(card.read8(0x325));
        return state;
    };
    const std::vector<uint8_t> unwatched = cardAfterLoad(false);
    // The vectors hold memory and port state together, so a one-step upload that filled the memory
    // but left the address behind would fail too.
    EXPECT_EQ(unwatched, cardAfterLoad(true));
    EXPECT_EQ(std::vector<uint8_t>(unwatched.end() - 4, unwatched.end()),
              (std::vector<uint8_t>{0x44, 0x12, 0x00, 0x01}));  // the last byte went to 0x10012
}

// Past the file's end a sample is card memory as the file would be with
// silence appended: 0, the point that plays as nothing, to the sample's end
// and through the samples after it, each in its place.
TEST(LoaderSamples, BytesPastTheFilesEndArriveAsSilence) {
    ModuleBuilder m = moduleWith({sampleOf(0x1800, 3), sampleOf(300, 9)});
    auto file = m.build();
    uint32_t f = m.layout().sampleOffsets[0];
    file.resize(f + 0x1400);  // the second chunk comes up 0x400 bytes short
    test::loadModule(file);
    auto card = test::cardBytes(0x10, 0x1800);
    auto data = xor7f(fileBytes(file, f, 0x1400));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), card.begin()));
    EXPECT_EQ(std::vector<uint8_t>(card.begin() + 0x1400, card.end()), std::vector<uint8_t>(0x400, 0));
    EXPECT_EQ(playerData.sampleTable[1].dataParagraph, 0x182);
    EXPECT_EQ(test::cardBytes(0x1820, 300), std::vector<uint8_t>(300, 0));
}

// --- Pattern block --------------------------------------------------------

TEST(LoaderPatterns, TheBlockUpToTheFirstSampleIsCopiedAndEachPatternGetsItsSegment) {
    // Patterns 0x80, 0x80 and 0x100 bytes long: 0, 8 and 0x10 paragraphs in.
    ModuleBuilder m = moduleWith({sampleOf(40)});
    m.patterns = {patternOf(0x80, 1), patternOf(0x80, 2), patternOf(0x100, 3)};
    auto file = m.build();
    auto layout = m.layout();
    uint32_t p0 = layout.patternOffsets[0];
    // Guards the numbers used below: the patterns must lie without gaps and the sample directly
    // behind them, 0x80 + 0x80 + 0x100 = 0x200 bytes on.
    ASSERT_EQ(layout.sampleOffsets[0], p0 + 0x200);
    auto calls = test::loadModule(file).calls;

    std::vector<ReaderCall> blockReads;
    for (const auto& c : calls)
        if (c.segment >= buffer) blockReads.push_back(c);
    // The patterns are not read one by one: the block comes in with a single read, and the
    // segments are worked out from the file pointers.
    EXPECT_EQ(blockReads, (std::vector<ReaderCall>{{p0, 0x200, buffer, 0}}));
    EXPECT_EQ(playerData.patternTable[0], buffer);
    // A segment is the buffer's plus the pattern's distance from pattern 0 in paragraphs: 0x80 /
    // 16 = 8.
    EXPECT_EQ(playerData.patternTable[1], buffer + 8);
    EXPECT_EQ(playerData.patternTable[2], buffer + 0x10);
    EXPECT_EQ(test::conventionalBytes(buffer, 0x200), fileBytes(file, p0, 0x200));
    EXPECT_EQ(playerData.patternSegment, buffer);
    EXPECT_EQ(playerData.patternBlockStart, buffer * 16u);
    // The end is exclusive, the address of the first byte behind the block.
    EXPECT_EQ(playerData.patternBlockEnd, buffer * 16u + 0x200);
}

TEST(LoaderPatterns, PatternsInAnyOrderOrSharingDataGetTheirOwnPlaces) {
    ModuleBuilder m = moduleWith({sampleOf(40)});
    // Each pattern is four paragraphs long, so pattern 3 lies 0x0C paragraphs behind pattern 0.
    m.patterns = {patternOf(0x40, 1), patternOf(0x40, 2), patternOf(0x40, 3), patternOf(0x40, 4)};
    auto layout = m.layout();
    uint16_t p0 = uint16_t(layout.patternOffsets[0] / 16);
    // Pattern 1 points at pattern 3's data and pattern 2 at pattern 0's.
    m.patternPointerOverrides = {std::nullopt, uint16_t(p0 + 0x0C), p0};
    test::loadModule(m.build());
    // The segment follows from where the pointer leads and not from the pattern's number. Patterns
    // that share data share a segment, and pattern 3, without an override, keeps its own place.
    const uint16_t expected[] = {buffer, uint16_t(buffer + 0x0C), buffer, uint16_t(buffer + 0x0C)};
    for (int p = 0; p < 4; ++p) EXPECT_EQ(playerData.patternTable[p], expected[p]) << p;
}

TEST(LoaderPatterns, ABlockAbove0x7F00BytesGrowsTheLauncherBlockAndIsReadIn32KBParts) {
    struct Case {
        uint16_t patternBytes;  // each of two patterns
        bool grows;
    };
    // Twice 0x3F80 is exactly 0x7F00, the most that fits without growing, and 0x3F88 goes just
    // over it. Twice 0x6000 makes parts of 0x8000 and 0x4000 bytes, and twice 0xFFF0 makes three
    // of 0x8000 and one of 0x7FE0.
    for (const Case c : {Case{0x3F80, false}, Case{0x3F88, true}, Case{0x6000, true},
                         Case{0xFFF0, true}}) {
        SCOPED_TRACE(c.patternBytes);
        ModuleBuilder m = moduleWith({sampleOf(40)});
        m.patterns = {patternOf(c.patternBytes, 1), patternOf(c.patternBytes, 2)};
        auto file = m.build();
        auto layout = m.layout();
        uint32_t p0 = layout.patternOffsets[0];
        // The size is the distance to the first sample, so padding between the patterns counts as
        // well.
        uint32_t size = layout.sampleOffsets[0] - p0;
        auto r = test::loadModule(file);

        // This must stop the test on failure, since the first resize is used below.
        ASSERT_EQ(r.resizes.size(), c.grows ? 1u : 0u);
        uint32_t paragraphs = c.grows ? r.resizes[0] : launcherBlockParagraphs;
        uint32_t blockEnd = (pspSegment() + paragraphs) * 16;
        // The resize counts paragraphs from the PSP and not from the buffer, so both sides are
        // brought to linear addresses before comparing.
        EXPECT_GE(blockEnd, buffer * 16u + size);
        std::vector<ReaderCall> expected;
        // Each part starts at offset 0 of a segment moved up by done / 16, 0x800 for a full part.
        // A single segment could not reach all of a block above 64 KB.
        for (uint32_t done = 0; done < size; done += 0x8000)
            expected.push_back({p0 + done, uint16_t(std::min<uint32_t>(size - done, 0x8000)),
                                uint16_t(buffer + done / 16), 0});
        std::vector<ReaderCall> blockReads;
        for (const auto& call : r.calls)
            if (call.segment >= buffer) blockReads.push_back(call);
        EXPECT_EQ(blockReads, expected);
        EXPECT_EQ(test::conventionalBytes(buffer, size), fileBytes(file, p0, size));
        EXPECT_EQ(playerData.patternTable[1], buffer + (layout.patternOffsets[1] - p0) / 16);
        EXPECT_EQ(playerData.patternBlockEnd, buffer * 16u + size);
    }
}

// Where a pattern's segment leads: inside the loaded block, or outside it
// (played as empty).
bool insideBlock(uint16_t segment) {
    uint32_t at = uint32_t(segment) * 16;
    // The end is exclusive: a segment that leads exactly to the first sample counts as outside.
    return at >= playerData.patternBlockStart && at < playerData.patternBlockEnd;
}

// A pattern block that a file really holds but that would reach the top of
// conventional memory: DOS cannot grow the block so far, and the launcher
// keeps 64 KB. What fits the buffer is loaded; patterns beyond play empty.
TEST(LoaderPatterns, ABlockLargerThanMemoryLoadsWhatFits64KBAndTheRestPlaysEmpty) {
    ModuleBuilder m = moduleWith({sampleOf(40)});
    m.patterns = {patternOf(0x100, 1), patternOf(0x100, 2), patternOf(0x100, 3)};
    auto layout = m.layout();
    uint16_t p0 = uint16_t(layout.patternOffsets[0] / 16);
    m.samplePointerOverrides = {uint16_t(0xF000)};   // the block would reach 0xF0000 in the file
    // 0x7F0 paragraphs are 0x7F00 bytes, the room left in the 64 KB block, so pattern 2 begins on
    // the first paragraph that is not loaded.
    m.patternPointerOverrides = {std::nullopt, std::nullopt, uint16_t(p0 + 0x7F0)};
    auto file = m.build();
    file.resize(0xF0000);  // and the file holds that much
    auto r = test::loadModule(file);

    EXPECT_EQ(r.result, 0);
    // The first request asks for memory up to the top and is refused; the second settles on 0x1000
    // paragraphs, which is 64 KB.
    EXPECT_EQ(r.resizes, (std::vector<uint16_t>{0x9000, 0x1000}));
    EXPECT_EQ(playerData.patternBlockEnd, (pspSegment() + launcherBlockParagraphs) * 16u);
    uint32_t copied = 0;
    for (const auto& c : r.calls) {
        if (c.segment < buffer) continue;
        // The parts must join without gap or overlap, whatever their sizes are, so only their
        // running sum is fixed here.
        EXPECT_EQ(c.position, layout.patternOffsets[0] + copied);
        copied += c.count;
        // A read that ran over the kept block would overwrite memory that no longer belongs to the
        // launcher.
        EXPECT_LE(host::ConventionalMemory::linear(c.segment, c.offset) + c.count, playerData.patternBlockEnd) << c;
    }
    EXPECT_EQ(copied, playerData.patternBlockEnd - playerData.patternBlockStart);
    EXPECT_EQ(playerData.patternTable[0], buffer);
    EXPECT_EQ(playerData.patternTable[1], buffer + (layout.patternOffsets[1] / 16 - p0));
    // Its segment must not point into the loaded data, or another pattern's bytes would be played
    // as this one.
    EXPECT_FALSE(insideBlock(playerData.patternTable[2]));
}

// A header whose first sample lies beyond the end of the file claims a
// pattern block that the file does not hold. Where DOS can grow the block
// for it, the block grows for the read and what the read did not fill goes
// back to DOS at once; where it cannot (the claim reaches the top of
// conventional memory), the block goes back to 64 KB before the read. The
// child keeps its memory either way.
TEST(LoaderPatterns, ABlockClaimedBeyondTheFileKeepsTheLauncherToWhatTheFileHolds) {
    struct Case {
        const char* name;
        uint16_t samplePointer;
        std::size_t fileSize;  // 0: the file as built
        std::vector<uint16_t> resizes;
        uint32_t held;  // 0: all of the file from pattern 0
    };
    // The file ends in the sample's data, which the block then holds: bytes
    // of 0x10, each an entry without fields, so that no entry is cut at the
    // end.
    ModuleBuilder m = moduleWith({{.data = std::vector<uint8_t>(40, 0x10)}});
    m.patterns = {patternOf(0x100, 1), patternOf(0x100, 2)};
    auto layout = m.layout();
    const uint32_t p0 = layout.patternOffsets[0];
    const uint32_t builtSize = uint32_t(m.build().size());
    // The grow asks up to the top of conventional memory, which fails (DOS
    // keeps the last paragraph), or up to the sample at 128 KB in the file.
    const uint16_t top = uint16_t(host::conventionalTopSegment - pspSegment());
    const uint16_t to128K = uint16_t(0x810 + (0x20000 - p0 + 15) / 16);
    const uint16_t heldFrom9000 = uint16_t(0x810 + (0x9000 - p0 + 15) / 16);
    const Case cases[] = {
        {"GrowFailsFileEndsInsideTheBuffer", 0xF000, 0, {top, 0x1000}, 0},
        {"GrowFailsFileEndsAboveTheBuffer", 0xF000, 0x9000, {top, 0x1000}, 0x7F00},
        {"GrowFitsFileEndsInsideTheBuffer", 0x2000, 0, {to128K, 0x1000}, 0},
        {"GrowFitsFileEndsAboveTheBuffer", 0x2000, 0x9000, {to128K, heldFrom9000}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m.samplePointerOverrides = {c.samplePointer};
        auto file = m.build();
        if (c.fileSize) file.resize(c.fileSize);
        uint32_t held = c.held ? c.held : uint32_t(file.size()) - p0;
        auto r = test::loadModule(file);
        EXPECT_EQ(r.resizes, c.resizes);
        EXPECT_EQ(host::Machine::instance().dos().blockParagraphs(), c.resizes.back());
        EXPECT_EQ(playerData.patternBlockEnd - playerData.patternBlockStart, held);
        EXPECT_EQ(test::conventionalBytes(buffer, held), fileBytes(file, p0, held));
        EXPECT_EQ(playerData.patternTable[1], buffer + (layout.patternOffsets[1] - p0) / 16);
    }
    EXPECT_LT(builtSize, 0x7F00u + p0);  // the first case's file fits the buffer
}

TEST(LoaderPatterns, WithoutASampleAboveThePatternsTheyBoundTheBlockThemselves) {
    struct Case {
        const char* name;
        std::vector<s3m::Sample> samples;
        bool samplesFirst;
    };
    // In none of these does a sample offer an upper bound: there is none, it is empty, it is not a
    // sample, or its data lies below pattern 0.
    const Case cases[] = {
        {"NoInstruments", {}, false},
        {"OnlyEmptySamples", {sampleOf(0), sampleOf(0)}, false},
        {"OnlyNonSampleInstruments", {{.type = 2, .data = ramp(64)}}, false},
        {"SampleDataBeforeThePatterns", {sampleOf(300, 9), sampleOf(20)}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleBuilder m = moduleWith(c.samples);
        m.samplesBeforePatterns = c.samplesFirst;
        // 0x44 is not a multiple of 16, so the check below also shows that the block ends on the
        // last pattern's exact byte and is not rounded up to a paragraph.
        m.patterns = {patternOf(0x50, 1), patternOf(0x30, 2), patternOf(0x44, 3)};
        // Pattern 1 is stored last: the highest-placed one ends the block.
        auto layout = m.layout();
        // The pointers of patterns 1 and 2 are swapped, so the highest address does not belong to
        // the last pattern in the list.
        m.patternPointerOverrides = {std::nullopt, uint16_t(layout.patternOffsets[2] / 16),
                                     uint16_t(layout.patternOffsets[1] / 16)};
        auto file = m.build();
        auto r = test::loadModule(file);
        uint32_t p0 = layout.patternOffsets[0];
        // The end is the highest pattern's start plus its length word: 0x80 + 0x44 = 0xC4 bytes
        // from pattern 0.
        uint32_t size = layout.patternOffsets[2] + 0x44 - p0;
        EXPECT_EQ(playerData.patternBlockEnd - playerData.patternBlockStart, size);
        EXPECT_EQ(test::conventionalBytes(buffer, size), fileBytes(file, p0, size));
        for (int p = 0; p < 3; ++p) EXPECT_TRUE(insideBlock(playerData.patternTable[p])) << p;
        EXPECT_TRUE(r.resizes.empty());
        for (std::size_t i = 0; i < c.samples.size(); ++i) {
            // Only real samples with data are on the card. In the last case these must be uploaded
            // even though they played no part in finding the block's end.
            if (c.samples[i].type != 1 || c.samples[i].data.empty()) continue;
            EXPECT_EQ(test::cardBytes(playerData.sampleTable[i].dataParagraph * 16u,
                                      c.samples[i].data.size()),
                      xor7f(c.samples[i].data))
                << i;
        }
    }
}

TEST(LoaderPatterns, APatternStoredOutsideTheBlockPlaysEmpty) {
    struct Case {
        const char* name;
        int pointerFromP0;  // added to P0; or an absolute pointer below
        std::optional<uint16_t> absolute;
    };
    // The pointers sit on both sides of the block's edges: one paragraph below its start, and 0x30
    // paragraphs up, where its 0x300 bytes end. 0 and 0xFFFF are the extremes.
    const Case cases[] = {
        {"InTheHeader", 0, uint16_t(0)},
        {"JustBeforePattern0", -1, std::nullopt},
        {"AtTheFirstSample", 0x30, std::nullopt},
        {"FarBeyond", 0, uint16_t(0xFFFF)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleBuilder m = moduleWith({sampleOf(40)});
        m.patterns = {patternOf(0x100, 1), patternOf(0x100, 2), patternOf(0x100, 3)};
        auto layout = m.layout();
        uint16_t p0 = uint16_t(layout.patternOffsets[0] / 16);
        ASSERT_EQ(layout.sampleOffsets[0] / 16, p0 + 0x30u);
        // Only the second entry is replaced; an absolute pointer wins over the distance from
        // pattern 0.
        m.patternPointerOverrides = {std::nullopt,
                                     c.absolute.value_or(uint16_t(p0 + c.pointerFromP0))};
        test::loadModule(m.build());
        // The sample still bounds the block, so a stray pointer neither stretches nor shrinks it.
        EXPECT_EQ(playerData.patternBlockEnd - playerData.patternBlockStart, 0x300u);
        EXPECT_EQ(playerData.patternTable[0], buffer);
        EXPECT_FALSE(insideBlock(playerData.patternTable[1]));
        // The patterns around the stray one keep their places.
        EXPECT_EQ(playerData.patternTable[2], buffer + 0x20);
    }
}

// --- The whole load -------------------------------------------------------

TEST(LoaderReads, TheReaderIsCalledInTheLoadersOrder) {
    // The first sample needs two chunks, the second instrument is not a sample, and the third
    // needs one, so the order shows both chunking and skipping.
    std::vector<s3m::Sample> samples = {sampleOf(0x1001), {.type = 0}, sampleOf(10)};
    ModuleBuilder m = moduleWith(samples);
    m.orders = {0, 1, 0xFF};
    auto l = m.layout();
    // The header, 3 orders and 3 instrument pointers of 2 bytes come first: 0x60 + 3 + 6 = 0x69.
    uint32_t patternPointers = 0x60 + 3 + 2 * 3;
    // The tables and headers come first, then the patterns, then the samples. The header of the
    // instrument that is not a sample is read, but no data read follows for it. The first pattern
    // pointer is read alone before the whole list, and the list itself goes straight into
    // patternTable, where the segments later replace the pointers.
    const std::vector<ReaderCall> expected = {
        into(0, 0x60, playerData.stagingBuffer),
        into(0x60, 3, playerData.orderList),
        into(0x63, 6, playerData.stagingBuffer),
        into(l.instrumentHeaderOffsets[0], 0x24, playerData.instrumentHeader),
        into(l.instrumentHeaderOffsets[1], 0x24, playerData.instrumentHeader),
        into(l.instrumentHeaderOffsets[2], 0x24, playerData.instrumentHeader),
        into(patternPointers, 2, playerData.stagingBuffer),
        into(patternPointers, 4, playerData.patternTable),
        {l.patternOffsets[0], uint16_t(l.sampleOffsets[0] - l.patternOffsets[0]), buffer, 0},
        into(l.sampleOffsets[0], 0x1000, playerData.stagingBuffer),
        into(l.sampleOffsets[0] + 0x1000, 1, playerData.stagingBuffer),
        into(l.sampleOffsets[2], 10, playerData.stagingBuffer),
    };
    auto r = test::loadModule(m.build());
    EXPECT_EQ(r.calls, expected);
    EXPECT_TRUE(r.resizes.empty());
}

TEST(LoaderReads, CountsAboveTheTablesAreCutAndTheListsStillFoundWhereStored) {
    ModuleBuilder m;
    // All three counts are above their tables, and the lists in the file are as long as the counts
    // say.
    m.orders.assign(300, 0);
    for (int i = 0; i < 120; ++i) m.samples.push_back(sampleOf(1, uint8_t(i)));
    m.patterns.resize(300);
    auto l = m.layout();
    auto r = test::loadModule(m.build());
    EXPECT_EQ(playerData.orderCount, 256);
    EXPECT_EQ(playerData.instrumentCount, 100);
    EXPECT_EQ(playerData.patternCount, 256);
    // Three reads for the header, orders and instrument pointers, 100 instrument headers, and two
    // reads of pattern pointers: the fixed indexes below rest on this order.
    ASSERT_GE(r.calls.size(), 3u + 100 + 2);
    EXPECT_EQ(r.calls[1], into(0x60, 256, playerData.orderList));
    // The position uses the stored 300 orders although only 256 were read; with the cut count the
    // loader would take order bytes for pointers.
    EXPECT_EQ(r.calls[2], into(0x60 + 300, 200, playerData.stagingBuffer));
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(r.calls[3 + i], into(l.instrumentHeaderOffsets[i], 0x24, playerData.instrumentHeader));
    // Again the stored counts decide: 0x60 + 300 + 240 = 636, while the cut ones would give 552.
    uint32_t patternPointers = 0x60 + 300 + 2 * 120;
    EXPECT_EQ(r.calls[103], into(patternPointers, 2, playerData.stagingBuffer));
    EXPECT_EQ(r.calls[104], into(patternPointers, 512, playerData.patternTable));
    EXPECT_EQ(playerData.patternTable[255], buffer + (l.patternOffsets[255] - l.patternOffsets[0]) / 16);
    // One-byte samples take a paragraph each, so sample 99 lies at 0x640 and holds 99 ^ 0x7F =
    // 0x1C. The paragraph behind it stays empty because instrument 100 is past the table.
    EXPECT_EQ(test::cardBytes(0x10 + 99 * 0x10, 1), std::vector<uint8_t>{uint8_t(99 ^ 0x7F)});
    EXPECT_EQ(test::cardBytes(0x10 + 100 * 0x10, 16), std::vector<uint8_t>(16, 0));
}

// What no module may make the loader do: read past a table, load pattern
// data outside the launcher's block as it stood (grown at most to the top
// of conventional memory), or keep more of the block than the pattern data
// that the file held (or less).
void expectLoadStaysInBounds(const test::LoadResult& r) {
    EXPECT_EQ(r.result, 0);
    EXPECT_LE(playerData.orderCount, orderSlots);
    EXPECT_LE(playerData.instrumentCount, instrumentSlots);
    EXPECT_LE(playerData.patternCount, patternSlots);
    EXPECT_EQ(playerData.patternBlockStart, buffer * 16u);
    EXPECT_LE(playerData.patternBlockStart, playerData.patternBlockEnd);
    uint32_t grownTo = launcherBlockParagraphs;
    // The largest request is taken, for the block may have been grown for the read and shrunk
    // again before this check runs.
    for (uint16_t paragraphs : r.resizes) grownTo = std::max<uint32_t>(grownTo, paragraphs);
    uint32_t grownEnd = (pspSegment() + grownTo) * 16;
    EXPECT_LE(grownEnd, uint32_t(host::conventionalTopSegment) * 16);
    EXPECT_LE(playerData.patternBlockEnd, grownEnd);
    // What the launcher still owns after the load must cover the pattern data.
    uint32_t keptEnd = (pspSegment() + host::Machine::instance().dos().blockParagraphs()) * 16u;
    EXPECT_LE(playerData.patternBlockEnd, keptEnd);
    // It may keep the data rounded up to a paragraph or its usual 64 KB, whichever is more, so
    // that the rest is free for the child.
    EXPECT_LE(keptEnd, std::max((playerData.patternBlockEnd + 15) / 16 * 16,
                                (pspSegment() + launcherBlockParagraphs) * 16u));
    struct Region {
        uint32_t start, size;
    };
    // These are the only places a read may go. The last region reaches to the grown end and not to
    // the final one, because the reads happen before memory is given back.
    const Region regions[] = {
        {linearOf(playerData.stagingBuffer), sizeof playerData.stagingBuffer},
        {linearOf(playerData.orderList), sizeof playerData.orderList},
        {linearOf(playerData.instrumentHeader), sizeof playerData.instrumentHeader},
        {linearOf(playerData.patternTable), sizeof playerData.patternTable},
        {playerData.patternBlockStart, grownEnd - playerData.patternBlockStart},
    };
    for (const auto& c : r.calls) {
        uint32_t at = host::ConventionalMemory::linear(c.segment, c.offset);
        bool fits = false;
        // A read must lie in one region from its first byte to its last. One that starts in a
        // table and runs into its neighbour fits neither.
        for (const auto& region : regions)
            fits |= at >= region.start && at + c.count <= region.start + region.size;
        EXPECT_TRUE(fits) << c;
    }
}

TEST(LoaderDamage, ShortAndTruncatedFilesLoadAndReturn0) {
    ModuleBuilder m = moduleWith({sampleOf(0x1234), sampleOf(77)});
    m.patterns = {patternOf(0x200, 1), patternOf(0x200, 2)};
    auto whole = m.build();
    auto l = m.layout();
    // The cuts fall on and beside the borders the loader crosses: inside the header and at its
    // end, after the two orders, inside the second instrument header, before the pattern data,
    // inside pattern 1, inside the first sample's second chunk, and one byte before the end.
    for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(0x2C), std::size_t(0x5F),
                             std::size_t(0x60), std::size_t(0x62), std::size_t(l.instrumentHeaderOffsets[1] + 4),
                             std::size_t(l.patternOffsets[0]), std::size_t(l.patternOffsets[1] + 9),
                             std::size_t(l.sampleOffsets[0] + 0x1001), whole.size() - 1}) {
        SCOPED_TRACE(size);
        expectLoadStaysInBounds(
            test::loadModule(std::vector<uint8_t>(whole.begin(), whole.begin() + long(size))));
    }
}

// The card's output over the first `frames` frames of the module.
std::vector<float> renderOf(const std::vector<uint8_t>& file, std::size_t frames) {
    struct Collect : host::FrameSink {
        std::vector<float> samples;
        void put(const float* at, std::size_t count) override { samples.insert(samples.end(), at, at + 2 * count); }
    } sink;
    host::Playback song;
    EXPECT_TRUE(song.load(host::sourceOf(file)));
    song.start();
    while (sink.samples.size() < 2 * frames) song.advance(2 * frames - sink.samples.size() / 2, &sink);
    sink.samples.resize(2 * frames);
    return sink.samples;
}

// Where a pattern's row begins in its packed bytes (its length word
// counted): the rows before it packed alone, and the 0 of each row after.
uint32_t rowStart(const s3m::Pattern& p, int row) {
    s3m::Pattern before;
    std::copy_n(p.rows.begin(), row, before.rows.begin());
    return uint32_t(before.packed().size()) - uint32_t(64 - row);
}

// A file cut anywhere plays as the whole file would with silence in place
// of what the cut took: header fields and tables read as nothing, the
// instruments past the end as empty slots, pattern data as empty rows (an
// entry that the end cuts in two left out), sample bytes as the byte that
// the card plays as 0 (0x7F: the loader stores each byte XOR 0x7F). Each
// row builds that whole file from the module, and both play alike, frame
// for frame; the cut plays otherwise than the whole module.
TEST(LoaderDamage, ACutFilePlaysAsTheWholeFileWithSilenceForWhatItLacks) {
    auto wave = [](std::size_t length, int period, uint8_t low) {
        s3m::Sample s;
        for (std::size_t i = 0; i < length; ++i) s.data.push_back(uint8_t(int(i) % period < period / 2 ? low : 250));
        s.loopEnd = uint32_t(length);
        return s;
    };
    ModuleBuilder whole;
    whole.samples = {wave(700, 40, 10), wave(5000, 64, 60), wave(900, 30, 30)};
    whole.patterns.resize(3);
    for (int p = 0; p < 3; ++p)
        for (int row = 0; row < 64; row += 4)
            whole.patterns[std::size_t(p)].rows[std::size_t(row)] = {
                {0, s3m::noteByte(4, row % 12), uint8_t(1 + (row / 4 + p) % 3), 40},
                {1, s3m::noteByte(3, 0), uint8_t(1 + (row / 4 + p + 1) % 3), {}, commandOfLetter('D'), 0x0F}};
    whole.orders = {0, 1, 2, 0xFF};
    whole.speed = 2;  // a pattern in 2.6 s
    constexpr std::size_t frames = 41160 * 9;  // a pass and the second's first pattern

    auto silent = [](ModuleBuilder m, std::size_t fromSample, std::size_t at = 0) {
        for (std::size_t i = fromSample; i < m.samples.size(); ++i, at = 0)
            std::fill(m.samples[i].data.begin() + long(at), m.samples[i].data.end(), 0x7F);
        return m;
    };
    // Patterns from `pattern` on empty from `row` on.
    auto emptyFrom = [](ModuleBuilder m, std::size_t pattern, std::size_t row) {
        for (std::size_t p = pattern; p < m.patterns.size(); ++p, row = 0)
            for (std::size_t r = row; r < 64; ++r) m.patterns[p].rows[r].clear();
        return m;
    };
    ModuleBuilder samplesFirst = whole;
    samplesFirst.samplesBeforePatterns = true;
    const auto wholeLayout = whole.layout(), firstLayout = samplesFirst.layout();
    const uint32_t pattern1 = firstLayout.patternOffsets[1];
    const uint32_t row20 = pattern1 + rowStart(whole.patterns[1], 20);

    struct Case {
        const char* name;
        const ModuleBuilder& module;
        uint32_t cut;
        std::optional<ModuleBuilder> lacking;  // the whole file with silence; none: all silent
    };
    const Case cases[] = {
        {"InTheChannelSettings", whole, 0x48, {}},
        {"InTheOrderList", whole, 0x62, {}},
        {"InTheInstrumentPointers", whole, 0x60 + 4 + 3, {}},
        {"InThePatternPointers", whole, 0x60 + 4 + 6 + 3, {}},
        {"InAnInstrumentHeader", whole, wholeLayout.instrumentHeaderOffsets[1] + 0x12, {}},
        {"InThePatterns", whole, wholeLayout.patternOffsets[1] + 40, {}},
        {"InTheFirstSample", whole, wholeLayout.sampleOffsets[0] + 333, silent(whole, 0, 333)},
        {"InTheSecondSamplesSecondChunk", whole, wholeLayout.sampleOffsets[1] + 4100, silent(whole, 1, 4100)},
        {"OneByteShortOfTheLastSample", whole, wholeLayout.size - 1, silent(whole, 2, 899)},
        {"AtARowOfAPattern", samplesFirst, row20, emptyFrom(samplesFirst, 1, 20)},
        {"InAnEntryOfAPattern", samplesFirst, row20 + 2, emptyFrom(samplesFirst, 1, 20)},
    };
    const std::vector<float> wholeSound = renderOf(whole.build(), frames);
    const std::vector<float> silence(2 * frames, 0.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = c.module.build();
        ASSERT_LT(c.cut, file.size());
        file.resize(c.cut);
        const std::vector<float> cutSound = renderOf(file, frames);
        const std::vector<float> expected = c.lacking ? renderOf(c.lacking->build(), frames) : silence;
        auto differ = std::mismatch(cutSound.begin(), cutSound.end(), expected.begin());
        EXPECT_TRUE(differ.first == cutSound.end()) << "first differs at frame " << (differ.first - cutSound.begin()) / 2;
        EXPECT_FALSE(cutSound == wholeSound);
    }
}

TEST(LoaderDamage, DamagedModulesNeverReadOutsideTheirPlaces) {
    ModuleBuilder m = moduleWith({sampleOf(300), sampleOf(0), sampleOf(1000)});
    m.patterns = {patternOf(0x100, 1), patternOf(0x80, 2), patternOf(0x120, 3)};
    const auto good = m.build();
    // Damage is kept to the bytes before the patterns, where the counts and pointers are; changed
    // sample or pattern bytes would hardly steer the loader.
    const std::size_t tables = m.layout().patternOffsets[0];  // header, lists, instruments
    // The fixed seed gives the same damage on each run, so the round number in a failure is enough
    // to repeat it.
    uint32_t seed = 12345;
    // The comma first advances the seed and then returns it without its low 8 bits, which repeat
    // after short periods in a generator of this kind.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        auto file = good;
        int changes = 1 + int(next() % 6);
        // One to six bytes are changed, and two changes may hit the same place.
        for (int i = 0; i < changes; ++i) file[next() % tables] = uint8_t(next());
        // Each third round also cuts the file, to anything from 0 bytes to one short of whole, so
        // bad pointers and missing data occur together.
        if (round % 3 == 0) file.resize(next() % file.size());
        expectLoadStaysInBounds(test::loadModule(file));
    }
    // Every count and pointer at its largest.
    std::vector<uint8_t> ones(0x4000, 0xFF);
    // With 0xFF throughout, the counts read as 65535 and the pointers as 0xFFFF, which lead far
    // past this file of 0x4000 bytes.
    expectLoadStaysInBounds(test::loadModule(ones));
}

}  // namespace
