// The GF1 model driven through its ports, the way a driver programs it:
// register access, the address generator, interpolation, volume and ramps,
// pan and the mix.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "emu/gf1_card.h"
#include "fuzz/card_reference.h"

namespace {

constexpr uint16_t base = 0x220;
constexpr double pi = 3.14159265358979323846;

// A driver's view of the card: voice select, register select, data ports.
class Card {
public:
    explicit Card(emu::Gf1Card::Loops loops = emu::Gf1Card::Loops::automatic) : card(base, loops) {
        card.reset();
        write8(0x4C, 0x07);  // run, DAC on
        write8(0x0E, 14);    // 15 voices
    }
    void select(uint8_t voice) { card.write8(base + 0x102, voice); }
    void write8(uint8_t reg, uint8_t value) {
        card.write8(base + 0x103, reg);
        card.write8(base + 0x105, value);
    }
    void write16(uint8_t reg, uint16_t value) {
        card.write8(base + 0x103, reg);
        card.write16(base + 0x104, value);
    }
    uint8_t read(uint8_t reg) {
        card.write8(base + 0x103, uint8_t(reg | 0x80));
        return card.read8(base + 0x105);
    }
    // A position in 1/512 points into the high/low pair at `reg`.
    void position(uint8_t reg, uint32_t pos) {
        write16(reg, uint16_t(pos >> 16));
        write16(uint8_t(reg + 1), uint16_t(pos));
    }
    void poke(uint32_t address, uint8_t value) {
        write16(0x43, uint16_t(address));
        write8(0x44, uint8_t(address >> 16));
        card.write8(base + 0x107, value);
    }
    // Starts `voice` on the bytes [start, end) from `current`, at a volume
    // that stays put.
    void play(uint8_t voice, uint32_t start, uint32_t end, uint32_t current, uint8_t control,
              uint16_t frequency, uint16_t volume = 0xF000, uint8_t pan = 0) {
        select(voice);
        write16(0x09, volume);
        write8(0x0D, 0x03);
        write8(0x0C, pan);
        write16(0x01, frequency);
        position(0x02, start << 9);
        position(0x04, end << 9);
        position(0x0A, current << 9);
        write8(0x00, control);
    }
    std::vector<float> render(std::size_t frames) {
        std::vector<float> out(2 * frames);
        card.render(out.data(), frames);
        return out;
    }
    uint32_t positionOf(uint8_t voice) const { return card.voice(voice).address.position; }

    emu::Gf1Card card;
};

// One channel of interleaved stereo.
std::vector<float> channel(const std::vector<float>& stereo, int side) {
    std::vector<float> out;
    for (std::size_t i = side; i < stereo.size(); i += 2) out.push_back(stereo[i]);
    return out;
}

float peak(const std::vector<float>& samples, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    float p = 0;
    for (std::size_t i = from; i < std::min(to, samples.size()); ++i) p = std::max(p, std::fabs(samples[i]));
    return p;
}

// Frequency from the rising zero crossings, over whole cycles.
double measuredHz(const std::vector<float>& s, double frameRate) {
    std::vector<std::size_t> rising;
    for (std::size_t i = 1; i < s.size(); ++i)
        if (s[i - 1] < 0 && s[i] >= 0) rising.push_back(i);
    if (rising.size() < 2) return 0;
    return double(rising.size() - 1) * frameRate / double(rising.back() - rising.front());
}

// ---- Register access ---------------------------------------------------

TEST(Gf1Registers, DataPortsReachTheBytesTheyName) {
    Card c;
    c.select(3);
    c.write16(0x01, 0x1234);
    c.card.write8(base + 0x103, 0x01);
    c.card.write8(base + 0x104, 0xAB);  // low byte only, at once
    EXPECT_EQ(c.card.voiceRegister(3, 0x01), 0x12AB);
    c.card.write8(base + 0x105, 0xCD);  // high byte only
    EXPECT_EQ(c.card.voiceRegister(3, 0x01), 0xCDAB);
    EXPECT_EQ(c.read(0x01), 0xCD);  // reads give the high byte

    // An 8-bit register ignores a byte on the low port and takes the high
    // byte of a word.
    c.write8(0x0C, 7);
    c.card.write8(base + 0x103, 0x0C);
    c.card.write8(base + 0x104, 0x0F);
    EXPECT_EQ(c.read(0x0C), 7);
    c.write16(0x0C, 0x0902);
    EXPECT_EQ(c.read(0x0C), 9);

    // A register selected for reading takes no data.
    c.card.write8(base + 0x103, 0x8C);
    c.card.write8(base + 0x105, 0x01);
    EXPECT_EQ(c.read(0x0C), 9);
    EXPECT_EQ(c.card.voiceRegister(2, 0x0C), 0);  // other voices untouched
}

TEST(Gf1Registers, AStopRequestReadsBackAsStoppedAndTheVoiceHolds) {
    Card c;
    for (int i = 0; i < 64; ++i) c.poke(uint32_t(i), uint8_t(i));
    c.play(0, 0, 64, 0, 0x02, 0x0400);
    EXPECT_EQ(c.read(0x00), 0x03);
    c.render(10);
    EXPECT_EQ(c.positionOf(0), 0u);
}

TEST(Gf1Registers, CardMemoryThroughTheAddressRegisters) {
    Card c;
    c.poke(0xABCDE, 0x5A);
    EXPECT_EQ(c.card.memory(0xABCDE), 0x5A);
    c.write16(0x43, 0xCDEF);
    c.write8(0x44, 0xF1);  // only bits 0..3 address
    c.card.write8(base + 0x107, 0x77);
    EXPECT_EQ(c.card.memory(0x1CDEF), 0x77);
    EXPECT_EQ(c.card.read8(base + 0x107), 0x77);
}

struct RateCase {
    uint8_t reg;
    unsigned voices;
    double hz;
};

TEST(Gf1Registers, ActiveVoicesSetTheFrameRate) {
    for (auto [reg, voices, hz] : {RateCase{0, 14, 44100}, RateCase{13, 14, 44100},
                                   RateCase{14, 15, 41160}, RateCase{31, 32, 19293.75},
                                   RateCase{0x3F, 32, 19293.75}}) {
        Card c;
        c.write8(0x0E, reg);
        EXPECT_EQ(c.card.activeVoices(), voices) << int(reg);
        EXPECT_DOUBLE_EQ(c.card.frameRate(), hz) << int(reg);
    }
}

// ---- Address generator -------------------------------------------------

class Gf1Pitch : public ::testing::TestWithParam<uint16_t> {};

// A 32-point sine looped over 64 cycles plays at frame rate x FC / 1024 / 32.
TEST_P(Gf1Pitch, LoopedSinePlaysAtTheFrequencyControlRate) {
    for (uint8_t voicesReg : {14, 31}) {
        Card c;
        c.write8(0x0E, voicesReg);
        const uint32_t start = 0x40000, cycles = 64;
        for (uint32_t i = 0; i < 32 * cycles; ++i)
            c.poke(start + i, uint8_t(int8_t(std::lround(100 * std::sin(2 * pi * i / 32)))));
        uint16_t fc = GetParam();
        c.play(0, start, start + 32 * cycles, start, 0x08, fc);
        double rate = c.card.frameRate();
        double hz = measuredHz(channel(c.render(std::size_t(rate)), 0), rate);
        double expected = rate * fc / 1024.0 / 32.0;
        EXPECT_NEAR(hz, expected, expected * 0.002) << "FC " << fc << " at " << rate << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(Octaves, Gf1Pitch, ::testing::Values(0x0080, 0x0200, 0x0400, 0x0800, 0x1000, 0x2000));

struct BoundaryCase {
    const char* name;
    uint8_t control;
    uint32_t start, end, current;  // bytes
    uint16_t frequency;
    int frames;
    uint32_t position;  // 1/512 points, after the frames
    uint8_t controlAfter;
};

class Gf1Boundary : public ::testing::TestWithParam<BoundaryCase> {};

TEST_P(Gf1Boundary, PositionAndControlAfterTheBoundary) {
    const auto& k = GetParam();
    Card c;
    c.play(1, k.start, k.end, k.current, k.control, k.frequency);
    c.render(std::size_t(k.frames));
    EXPECT_EQ(c.positionOf(1), k.position);
    c.select(1);
    EXPECT_EQ(c.read(0x00), k.controlAfter);
}

// Positions: 1.5 points per frame is 768/512.
INSTANTIATE_TEST_SUITE_P(
    Cases, Gf1Boundary,
    ::testing::Values(
        // 100 + 7 x 1.5 = 110.5 reaches 110: stop there, bit 0 set.
        BoundaryCase{"OneShotStopsAtTheEnd", 0x00, 100, 110, 100, 0x0600, 7, 110 << 9, 0x01},
        // Reached, not passed: four steps land exactly on the end.
        BoundaryCase{"ReachingTheEndIsEnough", 0x00, 100, 104, 100, 0x0400, 4, 104 << 9, 0x01},
        // 100 + 7 x 1.5 = 110.5: 0.5 past the end comes back at 100.5.
        BoundaryCase{"LoopCarriesTheOvershoot", 0x08, 100, 110, 100, 0x0600, 7, (100 << 9) + 256, 0x08},
        // Reflects: 0.5 past the end becomes 109.5, backwards.
        BoundaryCase{"BidirectionalReflects", 0x18, 100, 110, 100, 0x0600, 7, (110 << 9) - 256, 0x58},
        // Backwards from 109.5 for 7 more frames: 99 reflects to 101, forwards.
        BoundaryCase{"BidirectionalTurnsAtTheStart", 0x18, 100, 110, 100, 0x0600, 14, 101 << 9, 0x18},
        BoundaryCase{"BackwardLoopJumpsToTheEnd", 0x48, 100, 110, 104, 0x0600, 3, (110 << 9) - 256, 0x48},
        BoundaryCase{"BackwardOneShotStopsAtTheStart", 0x40, 100, 110, 102, 0x0400, 5, 100 << 9, 0x41},
        BoundaryCase{"EndInterruptIsFlagged", 0x20, 100, 110, 100, 0x0600, 7, 110 << 9, 0xA1},
        // A start offset far past the end: a one-shot stops at its end...
        BoundaryCase{"OffsetPastTheEndStops", 0x00, 100, 110, 0x9000, 0x0400, 1, 110 << 9, 0x01},
        // ... and a loop lands inside the loop (overshoot cut to its length).
        BoundaryCase{"OffsetPastTheLoopEndWraps", 0x08, 100, 110, 0x9003, 0x0400, 1,
                     (100 + (0x9004 - 110) % 10) << 9, 0x08},
        // A loop of length 0 sits on its start.
        BoundaryCase{"EmptyLoopSitsAtItsStart", 0x08, 100, 100, 100, 0x3000, 3, 100 << 9, 0x08},
        // The top of card memory: the end at 1 MB - 1 stops the voice there.
        BoundaryCase{"TopOfMemory", 0x00, 0xFFFF0, 0xFFFFF, 0xFFFF8, 0xFFFF, 2, 0xFFFFFu << 9, 0x01}),
    [](const auto& info) { return info.param.name; });

TEST(Gf1AddressGenerator, AddressBitsAbove19AreDropped) {
    Card c;
    c.select(0);
    c.write16(0x0A, 0xFFFF);  // bits 13..15 address nothing and are not kept
    c.write16(0x0B, 0xFFFF);
    EXPECT_EQ(c.card.voiceRegister(0, 0x0A), 0x1FFF);
    EXPECT_EQ(c.positionOf(0), emu::Gf1Card::positionMask);
    c.card.setMemory(0xFFFFF, 0x40);
    c.card.setMemory(0x00000, 0x40);  // the point after the top wraps to 0
    c.write16(0x09, 0xFFF0);
    c.write8(0x00, 0x01);  // stopped: a constant level
    auto out = c.render(4);
    EXPECT_GT(out[0], 0.05f);
    EXPECT_FLOAT_EQ(out[0], out[6]);
}

// Frequency values 0 and 1 give a step of 0: the voice does not move, meets
// no boundary and holds the point at its position x its volume, whatever
// its loop mode and data width.
TEST(Gf1AddressGenerator, AVoiceThatDoesNotMoveHoldsItsPoint) {
    struct Mode {
        const char* name;
        uint8_t control;
        uint32_t current;  // bytes; the loop is [0x3000, 0x3040)
        float point;       // the byte there, -1..1
    };
    for (auto [name, control, current, point] :
         {Mode{"Loop", 0x08, 0x3010, 32 / 128.0f}, Mode{"BackwardLoop", 0x48, 0x3010, 32 / 128.0f},
          Mode{"Bidirectional", 0x18, 0x3010, 32 / 128.0f}, Mode{"OneShot", 0x00, 0x3010, 32 / 128.0f},
          Mode{"LoopOnItsStart", 0x08, 0x3000, -64 / 128.0f}, Mode{"LoopOnItsEnd", 0x08, 0x3040, 96 / 128.0f},
          Mode{"SixteenBitLoop", 0x0C, 0x1808, (32 * 256 + 32) / 32768.0f}}) {
        for (uint16_t frequency : {0x0000, 0x0001}) {
            Card c;
            for (uint32_t a = 0x3000; a < 0x3040; ++a) c.poke(a, 32);
            c.poke(0x3000, uint8_t(-64));
            c.poke(0x3040, 96);
            c.play(0, 0x3000, 0x3040, current, control, frequency);
            auto left = channel(c.render(1000), 0);
            for (float level : {left[0], left[999]})
                EXPECT_NEAR(level, point * 0.5f * emu::Gf1Card::mixGain, 1e-6) << name << " FC " << frequency;
            EXPECT_EQ(c.positionOf(0), current << 9) << name << " FC " << frequency;
            EXPECT_EQ(c.read(0x00), control) << name << " FC " << frequency;
        }
    }
}

// A one-shot that has stopped stays at its end and adds the point there x
// its volume; with zero after the sample that is silence.
TEST(Gf1AddressGenerator, OneShotGoesSilentAndStays) {
    Card c;
    for (uint32_t i = 0; i < 200; ++i) c.poke(0x1000 + i, 0x60);
    c.play(0, 0x1000, 0x1000 + 200, 0x1000, 0x00, 0x0400);
    auto left = channel(c.render(1000), 0);
    EXPECT_GT(peak(left, 0, 199), 0.05f);
    EXPECT_EQ(peak(left, 201), 0.0f);
    // A parked voice over non-zero data holds a constant level.
    c.poke(0x1000 + 200, 0x60);
    auto held = channel(c.render(100), 0);
    EXPECT_GT(held[0], 0.05f);
    EXPECT_FLOAT_EQ(held[0], held[99]);
}

// A plain loop starts over inside itself at each bound, whether the voice
// is heard, silent or muted: 37 frames of a 10-point loop at 1.75 points per
// frame, against a frame-by-frame model (also where a backward step from
// near address 0 would go below it).
TEST(Gf1AddressGenerator, PlainLoopsWrapAlikeHeardSilentAndMuted) {
    struct Loop {
        const char* name;
        uint8_t control;
        uint32_t start, current;  // bytes; the loop is 10 bytes long
    };
    const int32_t step = 0x0700 >> 1;
    for (auto [name, control, startByte, current] :
         {Loop{"Forward", 0x08, 100, 100}, Loop{"FromBelowTheStart", 0x08, 100, 90},
          Loop{"Backward", 0x48, 100, 109}, Loop{"BackwardFromAboveTheEnd", 0x48, 100, 120},
          Loop{"BackwardAtAddressZero", 0x48, 0, 1}}) {
        const int32_t start = int32_t(startByte << 9), end = start + (10 << 9);
        int32_t expected = int32_t(current << 9);
        for (int frame = 0; frame < 37; ++frame) {
            if (control & 0x40) {
                expected -= step;
                if (expected <= start) expected += end - start;
            } else {
                expected += step;
                if (expected >= end) expected -= end - start;
            }
        }
        for (int how = 0; how < 3; ++how) {
            Card c;
            c.play(0, startByte, startByte + 10, current, control, 0x0700, how == 1 ? 0x0000 : 0xF000);
            c.card.setMuted(0, how == 2);
            c.render(20);
            c.render(17);
            EXPECT_EQ(c.positionOf(0), uint32_t(expected)) << name << " " << how;
        }
    }
}

// ---- Interpolation and volume -----------------------------------------

struct PointCase {
    const char* name;
    uint8_t control;
    uint32_t position;  // 1/512 points
    float expected;     // the point, -1..1
};

class Gf1Point : public ::testing::TestWithParam<PointCase> {};

// Bytes 10, 20 at 0x2000, 0x2001, then 0x7F; the loop ends at 0x2001 but the
// point between 0x2001 and the next byte is taken towards 0x2002, not
// towards the loop start.
TEST_P(Gf1Point, InterpolatesTowardsThePhysicallyNextPoint) {
    const auto& k = GetParam();
    Card c;
    c.poke(0x2000, 10);
    c.poke(0x2001, 20);
    c.poke(0x2002, 0x7F);
    // 16-bit data: point 0x1000 lies at bytes 0x2000/0x2001 (bank 0, doubled).
    c.select(0);
    c.write16(0x09, 0xFFF0);
    c.write8(0x0D, 0x03);
    c.write8(0x0C, 0);
    c.position(0x02, 0x2000 << 9);
    c.position(0x04, 0x2002 << 9);
    c.position(0x0A, k.position);
    c.write8(0x00, k.control);
    float amplitude = 511.0f / 512.0f * emu::Gf1Card::mixGain;
    EXPECT_NEAR(c.render(1)[0], k.expected * amplitude, 1e-5) << k.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Gf1Point,
    ::testing::Values(PointCase{"OnAPoint", 0x01, 0x2000 << 9, 10 / 128.0f},
                      PointCase{"Between", 0x01, (0x2000 << 9) + 128, 12.5f / 128.0f},
                      PointCase{"PastTheLoopEnd", 0x09, (0x2001 << 9) + 256, 73.5f / 128.0f},
                      PointCase{"SixteenBit", 0x05, 0x1000 << 9, (20 * 256 + 10) / 32768.0f}),
    [](const auto& info) { return info.param.name; });

struct VolumeCase {
    uint16_t volume;  // register 0x09
    double amplitude;
};

// The 12-bit volume is logarithmic: 6 dB per exponent step, linear mantissa.
TEST(Gf1Volume, LogarithmicScale) {
    for (auto [reg, amplitude] : {VolumeCase{0xFFF0, 511.0 / 512}, VolumeCase{0xF000, 0.5},
                                  VolumeCase{0xF800, 0.75}, VolumeCase{0xE000, 0.25},
                                  VolumeCase{0xB000, 1.0 / 32}, VolumeCase{0x0000, 0}}) {
        Card c;
        c.poke(0x10, 64);  // 0.5
        c.play(0, 0x10, 0x11, 0x10, 0x01, 0, reg);
        EXPECT_NEAR(c.render(1)[0], 0.5 * amplitude * emu::Gf1Card::mixGain, 1e-6) << reg;
    }
}

// ---- Ramps -------------------------------------------------------------

// Starts a ramp on voice 0 from `from` (register 0x09 value).
void ramp(Card& c, uint16_t from, uint8_t low, uint8_t high, uint8_t rate, uint8_t control) {
    c.select(0);
    c.write16(0x09, from);
    c.write8(0x07, low);
    c.write8(0x08, high);
    c.write8(0x06, rate);
    c.write8(0x0D, control);
}

// 0 to 0xF00 in steps of 63 every frame: 61 updates.
TEST(Gf1Ramp, ZeroToF0AtTheFastestRateTakesSixtyOneFrames) {
    Card c;
    ramp(c, 0x0000, 0x00, 0xF0, 0x3F, 0x00);
    c.render(60);
    EXPECT_EQ(c.card.voiceRegister(0, 0x09), 60 * 63 << 4);
    EXPECT_EQ(c.read(0x0D), 0x00);
    c.render(1);
    EXPECT_EQ(c.card.voiceRegister(0, 0x09), 0xF000);  // exactly the bound
    EXPECT_EQ(c.read(0x0D), 0x01);
    c.render(100);
    EXPECT_EQ(c.card.voiceRegister(0, 0x09), 0xF000);
}

struct RampCase {
    const char* name;
    uint16_t from;
    uint8_t low, high, rate, control;
    int frames;
    uint16_t volume;
    uint8_t controlAfter;
};

class Gf1RampCases : public ::testing::TestWithParam<RampCase> {};

TEST_P(Gf1RampCases, VolumeAfterFrames) {
    const auto& k = GetParam();
    Card c;
    ramp(c, k.from, k.low, k.high, k.rate, k.control);
    c.render(std::size_t(k.frames));
    EXPECT_EQ(c.card.voiceRegister(0, 0x09), k.volume);
    EXPECT_EQ(c.read(0x0D), k.controlAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Gf1RampCases,
    ::testing::Values(
        RampCase{"DownStopsAtTheLowerBound", 0xF000, 0xB0, 0xF0, 0x3F, 0x40, 17, 0xB000, 0x41},
        RampCase{"DownStillRunning", 0xF000, 0xB0, 0xF0, 0x3F, 0x40, 16, (0xF00 - 16 * 63) << 4, 0x40},
        // Interval bits: 01 is every 8 frames, 10 every 64.
        RampCase{"EveryEighthFrame", 0x0000, 0x00, 0xF0, 0x7F, 0x00, 8 * 60 + 7, 60 * 63 << 4, 0x00},
        RampCase{"EverySixtyFourthFrame", 0x0000, 0x00, 0xF0, 0x81, 0x00, 64 * 10, 10 << 4, 0x00},
        // Comparator: up with the volume already above the end ends at the
        // first update, on the bound; up from below the start climbs through.
        RampCase{"UpFromAboveTheEnd", 0xF800, 0x40, 0xC0, 0x01, 0x00, 1, 0xC000, 0x01},
        RampCase{"UpFromBelowTheStart", 0x1000, 0x40, 0xC0, 0x3F, 0x00, 10, 0x1000 + (630 << 4), 0x00},
        RampCase{"DownFromBelowTheStart", 0x1000, 0x40, 0xC0, 0x3F, 0x40, 1, 0x4000, 0x41},
        RampCase{"LoopStartsOver", 0x1F80, 0x10, 0x20, 0x10, 0x08, 1, 0x1000, 0x08},
        RampCase{"BidirectionalTurns", 0x1F80, 0x10, 0x20, 0x10, 0x18, 1, 0x2000, 0x58},
        RampCase{"StopRequestHolds", 0x1000, 0x10, 0x20, 0x10, 0x02, 5, 0x1000, 0x03}),
    [](const auto& info) { return info.param.name; });

// A ramp at the fastest rate gives every frame its own volume while the
// voice moves on and starts its loop over, 8-bit and 16-bit, up and down,
// across two renders: a constant sample at full left, against the
// documented volume law frame by frame.
TEST(Gf1Ramp, EachFrameOfAFastRampSoundsAtItsOwnVolume) {
    struct Case {
        const char* name;
        bool sixteen;
        uint16_t from;
        uint8_t control;
        int step;  // volume units per frame
    };
    auto amplitude = [](int v) { return v == 0 ? 0.0 : std::ldexp(256.0 + (v & 0xFF), (v >> 8) - 15) / 512.0; };
    for (auto [name, sixteen, from, control, step] :
         {Case{"Up8", false, 0x0000, 0x00, 63}, Case{"Down16", true, 0xF000, 0x40, -63}}) {
        Card c;
        // A loop of 10 points, each 0.5 of full scale.
        for (uint32_t i = 0; i < 24; ++i) c.poke(0x100 + i, sixteen && i % 2 == 0 ? 0x00 : 0x40);
        const uint32_t first = sixteen ? 0x80 : 0x100;  // 16-bit data counts in points
        c.play(0, first, first + 10, first, sixteen ? 0x0C : 0x08, 0x0700, from, 0);
        ramp(c, from, 0xB0, 0xF0, 0x3F, control);
        auto out = channel(c.render(25), 0), more = channel(c.render(60), 0);
        out.insert(out.end(), more.begin(), more.end());
        int volume = from >> 4;
        for (std::size_t f = 0; f < out.size(); ++f) {
            ASSERT_NEAR(out[f], 0.5 * amplitude(volume) * emu::Gf1Card::mixGain, 1e-6) << name << " frame " << f;
            volume = std::clamp(volume + step, step > 0 ? 0 : 0xB00, 0xF00);
        }
    }
}

// ---- Pan and mix -------------------------------------------------------

struct PanCase {
    uint8_t pan;
    double left, right;  // gains
};

TEST(Gf1Pan, ConstantPowerFromLeftToRight) {
    for (auto [pan, left, right] : {PanCase{0, 1, 0}, PanCase{3, std::sqrt(12 / 15.0), std::sqrt(3 / 15.0)},
                                    PanCase{12, std::sqrt(3 / 15.0), std::sqrt(12 / 15.0)},
                                    PanCase{15, 0, 1}, PanCase{7, std::sqrt(8 / 15.0), std::sqrt(7 / 15.0)}}) {
        Card c;
        c.poke(0x10, 64);
        c.play(0, 0x10, 0x11, 0x10, 0x01, 0, 0xF000, pan);
        auto out = c.render(1);
        double unit = 0.5 * 0.5 * emu::Gf1Card::mixGain;
        EXPECT_NEAR(out[0] / unit, left, 1e-5) << int(pan);
        EXPECT_NEAR(out[1] / unit, right, 1e-5) << int(pan);
    }
}

// A looped constant level, so that each render goes through the mix: what a
// silenced render mixed is not heard in the next.
TEST(Gf1Mix, OnlyActiveVoicesOfARunningChipSound) {
    Card c;
    for (uint32_t a = 0x10; a < 0x20; ++a) c.poke(a, 64);
    c.play(15, 0x10, 0x18, 0x10, 0x08, 0x0400);  // outside 15 active voices
    EXPECT_EQ(peak(c.render(4)), 0.0f);
    c.write8(0x0E, 15);  // 16 voices
    float level = peak(c.render(4));
    EXPECT_GT(level, 0.0f);
    c.write8(0x4C, 0x01);  // DAC off
    EXPECT_EQ(peak(c.render(4)), 0.0f);
    c.write8(0x4C, 0x03);
    c.card.write8(base, 0x02);  // line out off
    EXPECT_EQ(peak(c.render(4)), 0.0f);
    c.card.write8(base, 0x01);
    EXPECT_EQ(peak(c.render(4)), level);
    c.write8(0x4C, 0x00);  // reset stops every voice
    c.select(15);
    EXPECT_EQ(c.read(0x00) & 0x01, 0x01);
}

// A muted voice takes its register writes and moves on as before; only the
// mix leaves it out, and unmuted it sounds from where it has got to.
TEST(Gf1Mix, AMutedVoiceRunsOnUnheard) {
    auto setUp = [](Card& c, bool second) {
        for (uint32_t i = 0; i < 64; ++i) c.poke(0x100 + i, uint8_t(int8_t(std::lround(90 * std::sin(2 * pi * i / 64)))));
        c.play(0, 0x100, 0x140, 0x100, 0x08, 0x0400, 0xF000, 3);
        if (second) c.play(1, 0x100, 0x140, 0x110, 0x08, 0x0300, 0xFFF0, 12);
    };
    Card muted, alone, both;
    setUp(muted, true);
    setUp(alone, false);
    setUp(both, true);
    muted.card.setMuted(1, true);
    EXPECT_TRUE(muted.card.muted(1));
    EXPECT_FALSE(muted.card.muted(0));
    EXPECT_EQ(muted.render(500), alone.render(500));
    both.render(500);
    EXPECT_EQ(muted.positionOf(1), both.positionOf(1));
    // Register writes still reach it: a new pitch while muted.
    for (Card* c : {&muted, &both}) {
        c->select(1);
        c->write16(0x01, 0x0500);
    }
    muted.render(300);
    both.render(300);
    muted.card.setMuted(1, false);
    EXPECT_EQ(muted.render(200), both.render(200));
}

// The AVX2 and SSE2 mix loops and the portable ones give the same bytes:
// voices of every kind (8 and 16 bit, loops, turns, stops, ramps, pans, slow
// and fast steps) from a fixed pseudo-random program, loud enough to reach
// the soft limit.
TEST(Gf1Mix, VectorAndPortableLoopsGiveTheSameBytes) {
    if (!emu::gf1Sse2Mix()) GTEST_SKIP() << "built without the SSE2 loops";
    if (!emu::gf1Avx2Mix()) std::printf("no AVX2 here: the SSE2 loops against the portable ones only\n");
    Card fast, sse2(emu::Gf1Card::Loops::sse2), portable(emu::Gf1Card::Loops::portable);
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
    for (Card* c : {&fast, &sse2, &portable}) c->write8(0x0E, 31);
    for (uint32_t a = 0; a < 0x4000; ++a) {
        uint8_t byte = uint8_t(next());
        for (Card* c : {&fast, &sse2, &portable}) c->poke(a, byte);
    }
    for (int round = 0; round < 40; ++round) {
        for (int n = 0; n < 6; ++n) {
            uint8_t voice = uint8_t(next() % 32);
            uint32_t start = next() % 0x3000, length = next() % 0x800, current = start + next() % (length + 8);
            uint8_t control = uint8_t(next() & 0x5F);
            uint16_t frequency = uint16_t(next() % 0x3000), volume = uint16_t(0xC000 + next() % 0x4000);
            uint8_t pan = uint8_t(next() % 16), rate = uint8_t(next()), ramp = uint8_t(next() & 0x58);
            for (Card* c : {&fast, &sse2, &portable}) {
                c->play(voice, start, start + length, current, control, frequency, volume, pan);
                c->write8(0x07, 0x80);
                c->write8(0x08, 0xF0);
                c->write8(0x06, rate);
                c->write8(0x0D, ramp);
            }
        }
        std::size_t frames = 1 + next() % 700;
        auto a = fast.render(frames), b = sse2.render(frames), c = portable.render(frames);
        ASSERT_EQ(0, std::memcmp(a.data(), c.data(), a.size() * sizeof(float))) << "round " << round;
        ASSERT_EQ(0, std::memcmp(b.data(), c.data(), b.size() * sizeof(float))) << "round " << round;
    }
}

// ---- The render and the skip against the reference voice ---------------

// One voice in a situation of its own: the address generator's ends and
// loops, the ramp's rates and bounds, and voices that stand or are silent.
struct Situation {
    const char* name;
    uint8_t control;
    uint16_t frequency;
    uint32_t start, end, current;  // bytes, or points of 16-bit data
    uint16_t volume = 0xF000;
    uint8_t rampRate = 0, rampLow = 0, rampHigh = 0, rampControl = 0x03;
};

const Situation situations[] = {
    {"OneShotReachesItsEnd", 0x00, 0x0600, 100, 300, 100},
    {"OneShotBackwardReachesItsStart", 0x40, 0x0500, 100, 300, 290},
    {"OneShotFromPastItsEnd", 0x00, 0x0400, 100, 300, 400},
    {"LoopCarriesTheOvershoot", 0x08, 0x0733, 100, 300, 100},
    {"LoopLandsOnItsEnd", 0x08, 0x0800, 100, 300, 100},
    {"LoopBackward", 0x48, 0x0733, 100, 300, 299},
    {"LoopFromBelowItsStart", 0x08, 0x0733, 100, 300, 40},
    {"LoopFromPastItsEnd", 0x08, 0x0400, 100, 300, 900},
    {"LoopShorterThanTheStep", 0x08, 0x2000, 100, 103, 100},
    {"LoopEndInterruptPending", 0x28, 0x0733, 100, 300, 100},
    {"BidirectionalTurnsAtBothEnds", 0x18, 0x0733, 100, 300, 100},
    {"BidirectionalBackward", 0x58, 0x0733, 100, 300, 250},
    {"EmptyLoopHolds", 0x08, 0x0600, 200, 200, 150},
    {"EmptyLoopFlagsItsEndOnEveryFrame", 0x28, 0x0600, 200, 200, 200},
    // It jumps to its start, and holds there.
    {"LoopEndBelowItsStart", 0x08, 0x0600, 300, 200, 200},
    {"SixteenBitLoop", 0x0C, 0x0733, 50, 150, 50},
    {"StillWithoutAStep", 0x08, 0x0000, 100, 300, 123},
    {"ParkedOnAPoint", 0x01, 0x0400, 100, 300, 123},
    {"SilentButMoving", 0x08, 0x0733, 100, 300, 100, 0x0000},
    {"RampUpEveryFrame", 0x08, 0x0433, 100, 300, 100, 0x0000, 0x3F, 0x00, 0xF0, 0x00},
    {"RampDownEveryFrame", 0x08, 0x0433, 100, 300, 100, 0xF000, 0x3F, 0xB0, 0xF0, 0x40},
    {"RampEveryEighthFrame", 0x08, 0x0433, 100, 300, 100, 0x4000, 0x45, 0x00, 0xF0, 0x00},
    {"RampEverySixtyFourthFrame", 0x08, 0x0433, 100, 300, 100, 0xF000, 0x8A, 0x20, 0xF0, 0x40},
    {"RampEvery512thFrame", 0x08, 0x0433, 100, 300, 100, 0x8000, 0xFF, 0x00, 0xF0, 0x00},
    {"RampLoops", 0x08, 0x0433, 100, 300, 100, 0x6000, 0x3F, 0x40, 0xC0, 0x08},
    {"RampTurns", 0x08, 0x0433, 100, 300, 100, 0x6000, 0x50, 0x40, 0xC0, 0x18},
    {"RampFromAboveItsEnd", 0x08, 0x0433, 100, 300, 100, 0xF800, 0x3F, 0x40, 0xC0, 0x00},
    {"RampWithoutAnIncrement", 0x08, 0x0433, 100, 300, 100, 0x8000, 0x00, 0x40, 0xC0, 0x00},
    {"RampInterruptPending", 0x08, 0x0433, 100, 300, 100, 0x8000, 0x3F, 0x40, 0xC0, 0x28},
    {"RampOverAOneShot", 0x00, 0x0A00, 100, 300, 100, 0x0000, 0x3F, 0x00, 0xF0, 0x00},
    {"RampOverAStoppedVoice", 0x01, 0x0400, 100, 300, 150, 0x0000, 0x45, 0x00, 0xF0, 0x00},
};

void PrintTo(const Situation& k, std::ostream* out) { *out << k.name; }

class Gf1Situation : public ::testing::TestWithParam<Situation> {
protected:
    // The voice on card memory that differs from byte to byte, so that a
    // frame at another position sounds otherwise.
    static void setUp(Card& c, const Situation& k) {
        for (uint32_t a = 0; a < 0x400; ++a) c.poke(a, uint8_t(a * 37 + (a >> 3) * 11));
        c.play(5, k.start, k.end, k.current, k.control, k.frequency, k.volume, 11);
        c.write8(0x06, k.rampRate);
        c.write8(0x07, k.rampLow);
        c.write8(0x08, k.rampHigh);
        c.write8(0x0D, k.rampControl);
    }
};

// Renders of every length, one after another, each frame as the reference
// voice sends it out and the voice after each as the reference leaves it.
TEST_P(Gf1Situation, RendersAsTheReferenceVoice) {
    Card c;
    setUp(c, GetParam());
    std::vector<float> out;
    for (std::size_t frames : {1, 2, 61, 500, 2048, 1, 4000})
        ASSERT_EQ(fuzz::renderAgainstReference(c.card, out, frames), "") << frames << " frames";
}

// A skip of N frames leaves the voice as a render of them: the M frames
// rendered after it are the last M of a render of N + M.
TEST_P(Gf1Situation, RenderAfterASkipIsTheRestOfAWholeRender) {
    const std::size_t rest = 3000;
    for (std::size_t skipped : {1, 97, 1234, 20000}) {
        Card whole, skipping;
        setUp(whole, GetParam());
        setUp(skipping, GetParam());
        const auto all = whole.render(skipped + rest);
        skipping.card.skip(skipped);
        const auto after = skipping.render(rest);
        ASSERT_EQ(0, std::memcmp(after.data(), all.data() + 2 * skipped, after.size() * sizeof(float)))
            << skipped << " frames skipped";
        EXPECT_EQ(fuzz::voicesDiffer(skipping.card, whole.card), "") << skipped << " frames skipped";
    }
}

// A skip leaves part of its work to the accesses after it: each access
// here, made after a skip, meets the voice as it would after a render of
// those frames, reads what it would read, and the render that follows is
// the same.
TEST_P(Gf1Situation, AccessesAfterASkipMeetTheVoiceMovedOn) {
    struct Access {
        const char* name;
        void (*make)(Card&);
    };
    const Access accesses[] = {
        {"frequency", [](Card& c) { c.write16(0x01, 0x0555); }},
        {"start", [](Card& c) { c.position(0x02, 150 << 9); }},
        {"end", [](Card& c) { c.position(0x04, 250 << 9); }},
        {"current", [](Card& c) { c.position(0x0A, 180 << 9); }},
        {"current's low byte", [](Card& c) {
             c.card.write8(base + 0x103, 0x0B);
             c.card.write8(base + 0x104, 0x40);
         }},
        {"voice control", [](Card& c) { c.write8(0x00, 0x18); }},
        {"ramp", [](Card& c) {
             c.write8(0x06, 0x3F);
             c.write8(0x0D, 0x00);
         }},
        {"volume", [](Card& c) { c.write16(0x09, 0x8000); }},
        {"chip stopped", [](Card& c) { c.write8(0x4C, 0x06); }},
        {"fewer voices", [](Card& c) { c.write8(0x0E, 3); }},
    };
    for (const Access& access : accesses) {
        Card whole, skipping;
        setUp(whole, GetParam());
        setUp(skipping, GetParam());
        whole.render(777);
        skipping.card.skip(700);
        skipping.card.skip(77);
        access.make(whole);
        access.make(skipping);
        whole.render(500);
        skipping.card.skip(500);
        for (uint8_t reg : {0x00, 0x0A, 0x0B, 0x09, 0x0D})
            ASSERT_EQ(skipping.read(reg), whole.read(reg)) << access.name << ", register " << int(reg) << " read";
        ASSERT_EQ(0, std::memcmp(skipping.render(2000).data(), whole.render(2000).data(), 2000 * 2 * sizeof(float)))
            << access.name;
        EXPECT_EQ(fuzz::voicesDiffer(skipping.card, whole.card), "") << access.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Gf1Situation, ::testing::ValuesIn(situations),
                         [](const auto& info) { return info.param.name; });

// Fifteen voices at full scale and volume, in phase, bend below full scale
// instead of wrapping or clipping flat; a single voice stays linear.
TEST(Gf1Mix, HeadroomAndASoftLimit) {
    Card c;
    for (uint32_t i = 0; i < 64; ++i) c.poke(0x100 + i, uint8_t(int8_t(std::lround(127 * std::sin(2 * pi * i / 64)))));
    c.play(0, 0x100, 0x140, 0x100, 0x08, 0x0400, 0xFFF0, 0);
    auto one = channel(c.render(64), 0);
    EXPECT_NEAR(peak(one), 127.0 / 128 * 511 / 512 * emu::Gf1Card::mixGain, 0.01);
    for (uint8_t v = 1; v < 15; ++v) c.play(v, 0x100, 0x140, 0x100, 0x08, 0x0400, 0xFFF0, 0);
    c.play(0, 0x100, 0x140, 0x100, 0x08, 0x0400, 0xFFF0, 0);
    auto all = channel(c.render(64), 0);
    EXPECT_LE(peak(all), 1.0f);
    EXPECT_GT(peak(all), 0.9f);
    // Still a smooth wave: no run of equal samples at the top.
    int flat = 0;
    for (std::size_t i = 1; i < all.size(); ++i) flat += all[i] == all[i - 1] && std::fabs(all[i]) > 0.9f;
    EXPECT_EQ(flat, 0);
}

}  // namespace
