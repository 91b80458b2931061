// The PSP that the emulated PC builds from the launcher's arguments: the
// command tail and the two default file control blocks, filled as DOS does.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/psp.h"
#include "platform/host/machine.h"

namespace {

struct FcbCase {
    const char* argument;
    // 0 is the default drive, 1 is A, 2 is B and so on.
    uint8_t drive;
    const char* name;  // 11 characters: name and extension, blank padded
};

class FileControlBlock : public ::testing::TestWithParam<FcbCase> {};

TEST_P(FileControlBlock, IsParsedAsDosParsesAFileName) {
    uint8_t fcb[16];
    // The filler makes stray writes visible: drive, name and extension take bytes 0 to 11, so byte
    // 12 must still hold 0xEE.
    std::fill(std::begin(fcb), std::end(fcb), 0xEE);
    host::fillFcb(fcb, GetParam().argument);
    EXPECT_EQ(fcb[0], GetParam().drive);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(fcb + 1), 11), GetParam().name);
    EXPECT_EQ(fcb[12], 0xEE) << "only drive, name and extension are written";
}

// The name is cut to 8 characters and the extension to 3, both in capitals. A star fills the rest
// of its field with question marks, leading blanks are skipped, and a switch such as /x leaves the
// name blank.
INSTANTIATE_TEST_SUITE_P(Names, FileControlBlock,
                         ::testing::Values(FcbCase{"", 0, "           "},
                                           FcbCase{"a.txt", 0, "A       TXT"},
                                           FcbCase{"b:foo.bar", 2, "FOO     BAR"},
                                           FcbCase{"*.c", 0, "????????C  "},
                                           FcbCase{"verylongname.text", 0, "VERYLONGTEX"},
                                           FcbCase{"/x", 0, "           "},
                                           FcbCase{"  name", 0, "NAME       "}));

// Each argument is preceded by one blank and nothing is quoted. The count here is 16, and the
// carriage return at byte 17 is not part of it.
TEST(CommandTail, HoldsTheArgumentsAfterBlanksEndedByACarriageReturn) {
    uint8_t tail[128] = {};
    host::fillCommandTail(tail, {"a.txt", "two words"});
    std::string expected = " a.txt two words";
    EXPECT_EQ(tail[0], expected.size());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(tail + 1), expected.size()), expected);
    EXPECT_EQ(tail[1 + expected.size()], '\r');
}

// The 128 bytes hold the count, 126 characters and the carriage return, which keeps its place at
// byte 127 however long the arguments are.
TEST(CommandTail, IsCutAtTheOneHundredAndTwentySixCharactersDosHasRoomFor) {
    uint8_t tail[128] = {};
    host::fillCommandTail(tail, {std::string(300, 'x')});
    EXPECT_EQ(tail[0], 126);
    EXPECT_EQ(tail[127], '\r');
}

TEST(Psp, TheMachineFillsItFromTheLauncherArguments) {
    auto& machine = host::Machine::instance();
    machine.reset({host::ClockMode::Virtual, {"in.dat", "c:out"}});
    // The first control block starts at 0x5C and the second at 0x6C, each with its name one byte
    // on; the command tail starts at 0x80 with its count.
    const uint8_t* psp = host::conventional(host::pspSegmentValue, 0);
    EXPECT_EQ(psp[0], 0xCD);  // int 20h
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(psp + 0x5D), 11), "IN      DAT");
    EXPECT_EQ(psp[0x6C], 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(psp + 0x6D), 11), "OUT        ");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(psp + 0x81), psp[0x80]), " in.dat c:out");
}

}  // namespace
