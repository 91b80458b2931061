// The GF1 driver's port sequences, read from the emulated PC's trace.
#include <gtest/gtest.h>

#include "gf1/gf1.h"
#include "player/player.h"
#include "player/player_data.h"
#include "support/trace_helpers.h"

using test::Lines;

namespace {

// Every test here calls a driver function and compares the port accesses it left in the trace with
// an expected list. The order counts as much as the values, since a register number goes to one
// port before its data goes to another.
class Gf1Driver : public ::testing::Test {
protected:
    void SetUp() override {
        machine = &test::freshMachine();
        // The expected lines spell out absolute ports, so they hold only for this base: 0x220 +
        // 0x103 gives the 323 seen in them, and + 0x105 gives 325.
        playerData.basePort = 0x220;
    }
    host::Machine* machine = nullptr;
};

TEST_F(Gf1Driver, ResetRunsTheChipWithDacAndFifteenVoicesAndTouchesNoVoice) {
    gf1Reset();
    EXPECT_EQ(test::takeMainTrace(), test::resetLines());
}

// The written value is the read one with bit 5 cleared and bits 0 and 1 set: 0x28 loses 0x20 and
// gains 0x03, giving 0x0B.
struct StopCase {
    uint8_t controlRead;
    uint8_t written;
};

class Gf1StopVoice : public Gf1Driver, public ::testing::WithParamInterface<StopCase> {};

// Interrupt enable off, stopped and stop requested; the width, loop and
// direction bits survive.
TEST_P(Gf1StopVoice, WritesTheReadControlWithStopBitsTwice) {
    auto [read, written] = GetParam();
    // The control byte sits in the high half of the 16-bit register, hence the shift.
    machine->card().setVoiceRegister(5, 0x00, uint16_t(read << 8));
    gf1StopVoice(5);
    EXPECT_EQ(test::takeMainTrace(), test::stopVoiceLines(5, read, written));
}

INSTANTIATE_TEST_SUITE_P(ControlValues, Gf1StopVoice,
                         ::testing::Values(StopCase{0x28, 0x0B}, StopCase{0x48, 0x4B},
                                           StopCase{0xFF, 0xDF}, StopCase{0x00, 0x03},
                                           StopCase{0x08, 0x0B}),
                         [](const auto& info) {
                             // Test names must be unique and alphanumeric; the value appears in
                             // decimal, so 0x28 becomes Read40.
                             return "Read" + std::to_string(info.param.controlRead);
                         });

// The lower volume goes to register 07 and the higher to 08, whichever way the ramp runs; bit 6 of
// the last control write makes it run down. From 0xF0 to 0xB0 that gives b0, f0 and 40. With
// current and target equal the tail is empty, so no ramp is started.
struct RampCase {
    const char* name;
    uint8_t current;
    uint8_t target;
    Lines tail;  // after the stop of a running ramp and the volume read
};

class Gf1Ramp : public Gf1Driver, public ::testing::WithParamInterface<RampCase> {};

TEST_P(Gf1Ramp, RampsFromTheCurrentVolumeTowardsTheTarget) {
    const auto& c = GetParam();
    // Without an active note the call would return before its first port access.
    playerData.active[7] = 1;
    machine->card().setVoiceRegister(7, 0x09, uint16_t(c.current << 8));
    gf1RampVolume(7, c.target);
    Lines expected = test::concat({test::selectVoiceLines(7),
                                   {"out8 323 09", "out8 324 00", "out8 323 0d", "out8 325 03",
                                    "out8 323 89", test::in8(0x325, c.current)},
                                   c.tail});
    EXPECT_EQ(test::takeMainTrace(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, Gf1Ramp,
    ::testing::Values(
        RampCase{"Up", 0x00, 0xF0,
                 {"out8 323 07", "out8 325 00", "out8 323 08", "out8 325 f0", "out8 323 06",
                  "out8 325 3f", "out8 323 0d", "out8 325 00"}},
        RampCase{"Down", 0xF0, 0xB0,
                 {"out8 323 07", "out8 325 b0", "out8 323 08", "out8 325 f0", "out8 323 06",
                  "out8 325 3f", "out8 323 0d", "out8 325 40"}},
        RampCase{"AtTarget", 0xC4, 0xC4, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Gf1Driver, RampOfAChannelWithoutANoteOrNotPlayedMakesNoAccess) {
    playerData.active[3] = 0;
    gf1RampVolume(3, 0xF0);
    // Channel 4 has a note, so only the 0xFF in its map entry can stop this ramp.
    playerData.active[4] = 1;
    playerData.channelMap[4] = 0xFF;
    gf1RampVolume(4, 0xF0);
    EXPECT_TRUE(test::takeMainTrace().empty());
}

// The high word is the address shifted right by 7, the low word its lowest 7 bits moved up to bits
// 9..15: 0x12345 gives 0246 and 8a00.
struct AddressCase {
    uint8_t reg;
    uint32_t address;
    const char* high;
    const char* low;
};

class Gf1Address : public Gf1Driver, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(Gf1Address, PacksAddressBitsIntoTheRegisterPair) {
    const auto& c = GetParam();
    gf1WriteAddress(c.reg, c.address);
    EXPECT_EQ(test::takeMainTrace(),
              (Lines{test::out8(0x323, c.reg), std::string("out16 324 ") + c.high,
                     test::out8(0x323, uint8_t(c.reg + 1)), std::string("out16 324 ") + c.low}));
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, Gf1Address,
    ::testing::Values(AddressCase{0x0A, 0x12345, "0246", "8a00"},
                      AddressCase{0x0A, 0x1010, "0020", "2000"},
                      AddressCase{0x02, 0xFFFFF, "1fff", "fe00"},
                      // Bits above 19 are not masked: they reach bits 13..15.
                      AddressCase{0x04, 0x123456, "2468", "ac00"}),
    [](const auto& info) { return "Address" + std::to_string(info.param.address); });

// The low 16 bits go to register 43 and the bits above them to 44 before the data byte is written:
// 0xABCDE splits into bcde and 0a.
TEST_F(Gf1Driver, PokeDramGivesEveryByteItsFullAddress) {
    gf1PokeDram(0xABCDE, 0x5A);
    EXPECT_EQ(test::takeMainTrace(), (Lines{"out8 323 43", "out16 324 bcde", "out8 323 44",
                                            "out8 325 0a", "out8 327 5a"}));
    // The trace shows only what was sent; this checks that the card put the byte at that address.
    EXPECT_EQ(machine->card().memory(0xABCDE), 0x5A);
}

}  // namespace
