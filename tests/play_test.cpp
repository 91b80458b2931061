// muzak-play as a process on SDL's disk driver: the device hears what
// muzak-render writes, for every way of ending the music; Ctrl-C; the
// device options; the errors. And the status line's text.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/play_fixture.h"
#include "support/process.h"
#include "support/sound_reader.h"
#include "emu/gf1_card.h"
#include "tools/play/meters.h"
#include "tools/play/pattern_view.h"
#include "tools/play/status_line.h"
#include "tools/play/voice_levels.h"

namespace fs = std::filesystem;

namespace {

using test::cardRate;
using test::expectSameSound;
using test::Play;
using test::shortSong;
using test::soundEnd;

struct EndCase {
    const char* name;
    std::vector<std::string> args;
};

class PlayEnd : public Play, public ::testing::WithParamInterface<EndCase> {};

TEST_P(PlayEnd, DeviceHearsWhatARenderWrites) {
    auto mod = module(shortSong());
    auto args = GetParam().args;
    args.insert(args.end(), {"-q", mod.string()});
    auto r = play(args, onDisk());
    ASSERT_TRUE(r.exitedWith(0)) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    expectSameSound(heard(), rendered(mod, GetParam().args));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, PlayEnd,
    ::testing::Values(EndCase{"OnePassThenTheFade", {}}, EndCase{"TwoPasses", {"--loops", "2"}},
                      EndCase{"SecondsMidRow", {"--seconds", "0.437"}},
                      EndCase{"SecondsWithoutTheFade", {"--seconds", "1.3", "--no-fade"}},
                      EndCase{"FromASeekOnForSeconds", {"--seek", "0.61", "--seconds", "0.5"}},
                      EndCase{"FromAnOrderWithGain", {"--start", "0:5", "--gain", "-3"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Several modules play one after the other, each to its end and fade: the
// device (opened again for each) heard the last as a render writes it.
TEST_F(Play, SeveralModulesPlayInTurn) {
    auto first = module(shortSong(true, false), "first.s3m"), second = module(shortSong(), "second.s3m");
    auto r = play({"-q", first.string(), second.string()}, onDisk());
    ASSERT_TRUE(r.exitedWith(0)) << r.err;
    EXPECT_EQ(r.err, "");
    expectSameSound(heard(), rendered(second, {}));
}

struct MuteCase {
    const char* name;
    std::vector<std::string> args;
    bool firstHeard, secondHeard;
};

class PlayMute : public Play, public ::testing::WithParamInterface<MuteCase> {};

// A channel left out of the mix sounds as if it had no notes; its commands
// still act (the break on channel 2 keeps the pass at 16 rows).
TEST_P(PlayMute, SoundsAsTheSongWithoutThoseChannelsNotes) {
    auto mod = module(shortSong());
    auto args = GetParam().args;
    args.insert(args.end(), {"-q", mod.string()});
    auto r = play(args, onDisk());
    ASSERT_TRUE(r.exitedWith(0)) << r.err;
    auto without = module(shortSong(GetParam().firstHeard, GetParam().secondHeard), "without.s3m");
    auto expected = rendered(without, {});
    if (GetParam().firstHeard || GetParam().secondHeard) {
        expectSameSound(heard(), expected);
    } else {
        auto device = heard();
        EXPECT_EQ(std::count(device.samples.begin(), device.samples.end(), 0.0f), std::ptrdiff_t(device.samples.size()));
        EXPECT_GT(device.frames(), expected.frames());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Channels, PlayMute,
    ::testing::Values(MuteCase{"MuteTheChannelWithTheBreak", {"--mute", "2"}, true, false},
                      MuteCase{"SoloIt", {"--solo", "2"}, false, true},
                      MuteCase{"SoloBothMuteOne", {"--solo", "1,2", "--mute", "2"}, true, false},
                      MuteCase{"MuteOnlyUnusedChannels", {"--mute", "3-32"}, true, true},
                      MuteCase{"SoloAnUnusedChannel", {"--solo", "3"}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A file cut short plays as its render does, after one line that says so.
TEST_F(Play, ACutFilePlaysAsItsRenderAfterALineThatSaysSo) {
    auto bytes = shortSong().build();
    bytes.resize(bytes.size() - 100);
    fs::path mod = dir / "cut.s3m";
    std::ofstream(mod, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    auto r = play({"-q", mod.string()}, onDisk());
    ASSERT_TRUE(r.exitedWith(0)) << r.err;
    EXPECT_NE(r.err.find(mod.string() + ": the file ends at byte "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("muzak-play: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    expectSameSound(heard(), rendered(mod, {}));
}

// Ctrl-C fades out as the launcher's end does and exits 130; a second one
// during the fade ends at once.
TEST_F(Play, InterruptFadesOutAndASecondEndsAtOnce) {
    auto mod = module(shortSong());
    for (int interrupts : {1, 2}) {
        // The disk driver in real time: the music plays until the signal.
        test::Process p(player(), {player(), "-q", "--forever", mod.string()}, onDisk("23"));
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        kill(p.pid(), SIGINT);
        if (interrupts == 2) {
            // A pending signal takes no second one: the second press comes later.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            kill(p.pid(), SIGINT);
        }
        auto r = p.wait();
        ASSERT_TRUE(r.exitedWith(130)) << interrupts << ": " << r.err;
        EXPECT_EQ(r.err, "");
        auto s = heard();
        double seconds = double(soundEnd(s)) / cardRate;
        const double fade = 64 / 70.0;
        if (interrupts == 1) {
            // The fade's frames all follow the music, however slowly a busy
            // machine let the driver keep time before the signal.
            EXPECT_GT(seconds, fade + 0.1);
            EXPECT_LT(seconds, 0.6 + fade + 0.35);
            std::size_t fadeStart = soundEnd(s) - std::size_t(fade * cardRate);
            auto left = s.channel(0);
            EXPECT_LT(test::rms(left, fadeStart + cardRate / 2, soundEnd(s)), test::rms(left, 0, fadeStart) / 2);
        } else {
            EXPECT_LT(seconds, 0.7 + fade / 2) << "the second Ctrl-C waited for the fade";
        }
    }
}

// The names --list-devices prints open with --device; others do not (the
// disk driver takes any name, as its file's).
TEST_F(Play, ListedDeviceOpensAndAnUnknownOneIsAnError) {
    auto list = play({"--list-devices"}, onDisk());
    ASSERT_TRUE(list.exitedWith(0)) << list.err;
    std::string name = list.out.substr(0, list.out.find('\n'));
    ASSERT_FALSE(name.empty());
    auto mod = module(shortSong());
    auto r = play({"-q", "--seconds", "0.2", "--device", name, mod.string()}, onDisk());
    EXPECT_TRUE(r.exitedWith(0)) << r.err;
    EXPECT_GT(soundEnd(heard()), std::size_t(0.2 * cardRate));

    auto unknown = test::run(player(), {player(), "-q", "--device", "no such device", mod.string()},
                             {dir, {"SDL_AUDIODRIVER=dummy"}, false});
    EXPECT_TRUE(unknown.exitedWith(1));
    EXPECT_NE(unknown.err.find("muzak-play: cannot open the sound device 'no such device'"), std::string::npos)
        << unknown.err;
}

struct ErrorCase {
    const char* name;
    std::vector<std::string> args;  // "MODULE" stands for a good module, "TEXT" for a text file, "FIFO" for a FIFO
    int exit;
    const char* message;
    std::vector<std::string> env;
};

class PlayError : public Play, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(PlayError, OneLineAndANonZeroExit) {
    auto mod = module(shortSong());
    std::ofstream(dir / "notes.txt") << std::string(200, 'x');
    ASSERT_EQ(mkfifo((dir / "fifo.s3m").c_str(), 0600), 0);
    std::vector<std::string> args;
    for (auto a : GetParam().args)
        args.push_back(a == "MODULE" ? mod.string()
                       : a == "TEXT" ? (dir / "notes.txt").string()
                       : a == "FIFO" ? (dir / "fifo.s3m").string()
                                     : a);
    auto options = onDisk();
    options.env.insert(options.env.end(), GetParam().env.begin(), GetParam().env.end());
    auto r = play(args, options);
    EXPECT_TRUE(r.exitedWith(GetParam().exit)) << r.status << " " << r.err;
    EXPECT_EQ(r.err.rfind("muzak-play: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(fs::exists(dir / "device.raw"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayError,
    ::testing::Values(
        ErrorCase{"NoModule", {}, 2, "MODULE is required; try muzak-play --help", {}},
        ErrorCase{"MissingFile", {"nothing.s3m"}, 1, "cannot read nothing.s3m", {}},
        ErrorCase{"NotAnS3m", {"TEXT"}, 1,
                  "notes.txt is not an S3M module: muzak plays only Scream Tracker 3 (S3M) modules", {}},
        ErrorCase{"FifoAsModule", {"FIFO"}, 1, "fifo.s3m is not a regular file", {}},
        ErrorCase{"DeviceAsModule", {"/dev/zero"}, 1, "/dev/zero is not a regular file", {}},
        ErrorCase{"ChannelZero", {"--mute", "0", "MODULE"}, 2, "--mute: '0' is not a channel", {}},
        ErrorCase{"ChannelBeyond32", {"--solo", "30-33", "MODULE"}, 2, "--solo: '30-33' is not a channel", {}},
        ErrorCase{"BackwardRange", {"--mute", "1,5-3", "MODULE"}, 2, "--mute: '5-3' is not a channel", {}},
        ErrorCase{"EmptyItem", {"--mute", "1,,2", "MODULE"}, 2, "--mute: the list has an empty entry", {}},
        ErrorCase{"LoopsAndSeconds", {"--loops", "2", "--seconds", "1", "MODULE"}, 2,
                  "--loops and --seconds cannot be given together; try muzak-play --help", {}},
        ErrorCase{"NoDriver", {"MODULE"}, 1, "no sound driver", {"SDL_AUDIODRIVER=nosuchdriver"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct StatusCase {
    const char* name;
    play::Status status;
    const char* line;
};

class PlayStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(PlayStatus, LineShowsPositionTimeAndBar) { EXPECT_EQ(play::statusLine(GetParam().status), GetParam().line); }

INSTANTIATE_TEST_SUITE_P(
    Lines, PlayStatus,
    ::testing::Values(
        StatusCase{"BeforeTheFirstRow", {-1, 12, -1, 0, 0, 200, 0}, "order -/12  pattern -  row -  0:00 / 3:20  [....................]"},
        StatusCase{"HalfWay", {3, 12, 7, 63, 100.9, 200, 0}, "order 3/12  pattern 7  row 63  1:40 / 3:20  [##########..........]"},
        StatusCase{"PastTheLengthInTheFade", {11, 12, 2, 5, 201, 200, 0}, "order 11/12  pattern 2  row 5  3:21 / 3:20  [####################]"},
        StatusCase{"LengthUnknown", {0, 2, 0, 1, 59.99, 0, 0}, "order 0/2  pattern 0  row 1  0:59"},
        StatusCase{"AnHourAndASecondPass", {0, 2, 0, 0, 3725, 7200, 2}, "order 0/2  pattern 0  row 0  62:05 / 120:00  [##########..........]  pass 2"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

struct WidthCase {
    const char* name;
    int columns;
    const char* line;
};

// Everything the line can show: paused, a gain, channels 2 and 5 muted of
// the eight played, in the second pass.
play::Status busyStatus() {
    play::Status s{11, 12, 2, 5, 100.9, 200, 2};
    s.paused = true;
    s.gainDb = 3;
    s.played = 0xFF;
    s.heard = ~uint32_t(0b10010);
    return s;
}

class PlayStatusWidth : public ::testing::TestWithParam<WidthCase> {};

// Never up to the terminal's last column; the fields least needed go first
// (the bar, the pattern, the pass, the row, the order, the length), and a
// field that does not fit leaves room for a smaller one after it.
TEST_P(PlayStatusWidth, FitsTheTerminalLeavingOutTheLeastNeeded) {
    std::string line = play::statusLine(busyStatus(), GetParam().columns);
    EXPECT_EQ(line, GetParam().line);
    EXPECT_LT(line.size(), std::size_t(GetParam().columns));
}

INSTANTIATE_TEST_SUITE_P(
    Widths, PlayStatusWidth,
    ::testing::Values(
        WidthCase{"Wide", 200,
                  "order 11/12  pattern 2  row 5  1:40 / 3:20  [##########..........]  pass 2  paused  +3 dB  mute 2,5"},
        WidthCase{"Eighty", 80, "order 11/12  pattern 2  row 5  1:40 / 3:20  pass 2  paused  +3 dB  mute 2,5"},
        WidthCase{"Forty", 40, "1:40 / 3:20  paused  +3 dB  mute 2,5"},
        WidthCase{"Twenty", 20, "1:40  paused  +3 dB"},
        WidthCase{"BelowTwentyTheStateStays", 8, "paused"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ChannelsCase {
    const char* name;
    uint32_t played, heard;
    int columns;
    const char* line;
};

class PlayStatusChannels : public ::testing::TestWithParam<ChannelsCase> {};

// The shorter of the two lists (those left out, those still heard), as
// ranges; a count where the list does not fit; nothing for channels the
// module does not play.
TEST_P(PlayStatusChannels, ShowsWhatIsLeftOut) {
    play::Status s{0, 1, 0, 0, 1, 0, 0};
    s.played = GetParam().played;
    s.heard = GetParam().heard;
    EXPECT_EQ(play::statusLine(s, GetParam().columns), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, PlayStatusChannels,
    ::testing::Values(ChannelsCase{"NoneLeftOut", 0xFF, 0xFF, 0, "order 0/1  pattern 0  row 0  0:01"},
                      ChannelsCase{"OnlyUnplayedOnesLeftOut", 0xFF, 0xFFFF00FF, 0, "order 0/1  pattern 0  row 0  0:01"},
                      ChannelsCase{"MutedAsRanges", 0xFFFF, 0xFFFF ^ 0b1011'1100, 0, "order 0/1  pattern 0  row 0  0:01  mute 3-6,8"},
                      ChannelsCase{"SoloWhenFewerAreHeard", 0xFFFF, 0b1000'0000'0000'0100, 0, "order 0/1  pattern 0  row 0  0:01  solo 3,16"},
                      ChannelsCase{"AllMuted", 0xF, 0, 0, "order 0/1  pattern 0  row 0  0:01  all muted"},
                      ChannelsCase{"ACountWhereTheListDoesNotFit", 0xFFFF, 0b0101'0101'0101'0101, 20, "0:01  8 muted"}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

struct WordsCase {
    const char* name;
    std::function<void(play::Status&)> set;
    int columns;
    const char* line;
};

class PlayStatusWords : public ::testing::TestWithParam<WordsCase> {};

// The file among several, the loop and a word about the last key; at a
// narrow width the word and the file's number stay longest.
TEST_P(PlayStatusWords, ShowTheFileTheLoopAndAWord) {
    play::Status s{0, 6, 0, 3, 1, 0, 0};
    GetParam().set(s);
    EXPECT_EQ(play::statusLine(s, GetParam().columns), GetParam().line);
}

void severalFiles(play::Status& s) {
    s.file = 2;
    s.files = 3;
    s.fileName = "b.s3m";
}

INSTANTIATE_TEST_SUITE_P(
    Words, PlayStatusWords,
    ::testing::Values(
        WordsCase{"OneFileNamesNone", [](auto&) {}, 0, "order 0/6  pattern 0  row 3  0:01"},
        WordsCase{"SeveralFiles", severalFiles, 0, "2/3 b.s3m  order 0/6  pattern 0  row 3  0:01"},
        WordsCase{"TheNumberWhereTheNameDoesNotFit", severalFiles, 12, "2/3  0:01"},
        WordsCase{"LoopBeforePaused",
                  [](auto& s) {
                      s.looping = s.paused = true;
                  },
                  0, "order 0/6  pattern 0  row 3  0:01  loop  paused"},
        WordsCase{"AWordStaysLongest",
                  [](auto& s) {
                      severalFiles(s);
                      s.note = "c33 names no channel (c01 to c32)";
                  },
                  40, "0:01  c33 names no channel (c01 to c32)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The orders the status line counts: the positions up to the first end
// marker, skip markers among them, or the player's 256 without one.
TEST(OrderPositions, UpToTheFirstEndMarker) {
    struct Case {
        std::vector<uint8_t> orders;
        unsigned positions;
    };
    for (const auto& [orders, positions] : {Case{{0, 1, 0xFF, 2}, 2}, Case{{0, 0xFE, 1, 0xFF, 0xFF}, 3},
                                            Case{{0xFF}, 0}, Case{{0, 1}, 256}, Case{{}, 256}})
        EXPECT_EQ(play::orderPositions(orders), positions) << ::testing::PrintToString(orders);
}

struct MeterCase {
    const char* name;
    uint32_t shown, heard;
    int columns, lines;
    std::vector<std::string> text;
};

class Meters : public ::testing::TestWithParam<MeterCase> {};

// A bar a channel on a 48 dB scale (full scale fills it, -24 dB half, -48
// dB and silence nothing), fitted to the width; where the lines do not
// suffice, a character a channel; a muted channel says so.
TEST_P(Meters, BarsFittedToTheSpace) {
    play::Levels levels{};
    levels[0] = 1;
    levels[1] = 0.0630957f;  // -24 dB
    levels[2] = 0.0039811f;  // -48 dB
    levels[4] = 0.5f;
    EXPECT_EQ(play::meterLines(levels, GetParam().shown, GetParam().heard, GetParam().columns, GetParam().lines),
              GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, Meters,
    ::testing::Values(
        MeterCase{"ABarEach", 0b1111, 0b1111, 17, 4,
                  {"  1 [##########]", "  2 [#####.....]", "  3 [..........]", "  4 [..........]"}},
        MeterCase{"MutedSaysSo", 0b110, 0b100, 17, 4, {"  2 muted", "  3 [..........]"}},
        MeterCase{"ACharacterEachWhereLinesAreFew", 0b11111, 0b01111, 80, 2, {"  1 #  2 -  3    4    5 m"}},
        MeterCase{"ACharacterEachOverLines", 0b11111, 0b11111, 14, 2, {"  1 #  2 -", "  3    4  "}},
        MeterCase{"NoneShown", 0, 0, 80, 4, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A meter falls back from a peak at 96 dB a second and rises at once: a
// full-scale peak is at -24 dB a quarter of a second on, below a quieter
// level that came meanwhile an eighth of a second on, and off the bar's
// 48 dB after half a second.
TEST(MeterFall, FromAPeakAndRiseAtOnce) {
    struct Case {
        double seconds;
        float now, shown;  // of the peak shown at 1
    };
    for (const auto& [seconds, now, shown] : {Case{0, 0, 1}, Case{0.25, 0, 0.0630957f}, Case{0.125, 0.5f, 0.5f},
                                              Case{0.125, 0.1f, 0.2511886f}, Case{0.5, 0, 0.0039811f}}) {
        play::Levels before{}, current{};
        before[3] = 1;
        current[3] = now;
        current[5] = 0.25f;
        play::Levels after = play::fallenLevels(before, current, seconds);
        EXPECT_NEAR(after[3], shown, 1e-4) << seconds << " s, " << now;
        EXPECT_EQ(after[5], 0.25f);
        EXPECT_EQ(after[0], 0);
    }
}

struct CellCase {
    const char* name;
    render::Cell cell;
    const char* text;
};

class Cells : public ::testing::TestWithParam<CellCase> {};

TEST_P(Cells, ReadAsATrackerShowsThem) { EXPECT_EQ(play::cellText(GetParam().cell), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Entries, Cells,
    ::testing::Values(CellCase{"Empty", {0, {}, {}, {}, {}, {}, 0}, "... .. .. ..."},
                      CellCase{"Everything", {0, 0x41, 1, 64, 1, 6, 0}, "C#4 01 64 A06"},
                      CellCase{"NoteCut", {0, 0xFE, 0, {}, {}, {}, 0}, "^^^ .. .. ..."},
                      CellCase{"ACommandAlone", {0, {}, {}, {}, 3, 0x10, 0}, "... .. .. C10"},
                      CellCase{"VolumeZero", {0, 0xFF, 12, 0, {}, {}, 0}, "... 12 00 ..."},
                      CellCase{"ANumberNoLetterStandsFor", {0, {}, {}, {}, 30, 0xAB, 0}, "... .. .. ?AB"}),
    [](const auto& info) { return std::string(info.param.name); });

// The rows around the one playing, read from a pattern block as the player
// reads it: a heading of the channels, the row playing marked, as many
// channels as fit.
TEST(Rows, AroundTheOnePlayingFittedToTheWidth) {
    // A pattern at offset 16: its length word, then rows 0..3 (row 1 holds
    // notes on channels 1 and 3, row 2 a command on channel 2), the rest
    // empty up to the block's end.
    std::vector<uint8_t> block(16, 0xEE);
    block.insert(block.end(), {0, 0});
    block.insert(block.end(), {0});
    block.insert(block.end(), {0x20 | 0, 0x40, 1, 0x60 | 2, 0x42, 2, 32, 0});
    block.insert(block.end(), {0x80 | 1, 1, 6, 0});
    block.insert(block.end(), {0});
    auto rows = play::patternRows(block, 16, 64);
    ASSERT_EQ(rows.size(), 64u);
    EXPECT_EQ(rows[1].cells.size(), 2u);
    EXPECT_TRUE(rows[63].cells.empty());

    EXPECT_EQ(play::rowLines(rows, 0, 4, 1, 0b111, 0),
              (std::vector<std::string>{"     1            |2            |3",
                                        "   0 ... .. .. ...|... .. .. ...|... .. .. ...",
                                        ">  1 C-4 01 .. ...|... .. .. ...|D-4 02 32 ...",
                                        "   2 ... .. .. ...|... .. .. A06|... .. .. ...",
                                        "   3 ... .. .. ...|... .. .. ...|... .. .. ..."}));
    // Two channels of the three fit in 33 columns; rows before the first
    // are blank.
    EXPECT_EQ(play::rowLines(rows, -1, 3, 0, 0b111, 34),
              (std::vector<std::string>{"     1            |2", "", ">  0 ... .. .. ...|... .. .. ...",
                                        "   1 C-4 01 .. ...|... .. .. ..."}));
    EXPECT_EQ(play::rowLines(rows, 0, 1, 0, 0b111, 24)[1], ">  0 ... .. .. ...");
    EXPECT_TRUE(play::patternRows(block, -1, 64).empty());
}

struct LevelCase {
    const char* name;
    uint16_t control, volume;
    uint8_t sample;  // as card memory holds it: signed
    unsigned voices;
    float level;
};

class VoiceLevels : public ::testing::TestWithParam<LevelCase> {};

// A voice's level is its volume on the chip's law times the largest point
// ahead of it; a voice whose address generator stands, or one the card does
// not play, is silent.
TEST_P(VoiceLevels, VolumeTimesThePeakAhead) {
    emu::Gf1Card card;
    for (uint32_t a = 0x1000; a < 0x1100; ++a) card.setMemory(a, a == 0x1020 ? GetParam().sample : 0);
    using namespace emu::Gf1Register;
    const uint32_t start = 0x1000 << 9, end = 0x10FF << 9;
    card.setVoiceRegister(3, startHigh, uint16_t(start >> 16));
    card.setVoiceRegister(3, startLow, uint16_t(start));
    card.setVoiceRegister(3, endHigh, uint16_t(end >> 16));
    card.setVoiceRegister(3, endLow, uint16_t(end));
    card.setVoiceRegister(3, currentHigh, uint16_t(start >> 16));
    card.setVoiceRegister(3, currentLow, uint16_t(start));
    card.setVoiceRegister(3, frequency, 1024);
    card.setVoiceRegister(3, volume, GetParam().volume);
    card.setVoiceRegister(3, voiceControl, GetParam().control);
    play::Levels levels = play::voiceLevels(card, GetParam().voices);
    EXPECT_NEAR(levels[3], GetParam().level, 0.005);
    for (int v = 0; v < 32; ++v)
        if (v != 3) EXPECT_EQ(levels[std::size_t(v)], 0) << v;
}

INSTANTIATE_TEST_SUITE_P(
    Voices, VoiceLevels,
    ::testing::Values(LevelCase{"FullVolumeFullScale", 0, 0xFFF0, 0x80, 14, 0.998f},
                      LevelCase{"OneStepOfTheExponentDownIsHalf", 0, 0xEFF0, 0x80, 14, 0.499f},
                      LevelCase{"HalfScale", 0, 0xFFF0, 0x40, 14, 0.499f},
                      LevelCase{"Stopped", 0x0100, 0xFFF0, 0x80, 14, 0},
                      LevelCase{"NotAVoiceThatPlays", 0, 0xFFF0, 0x80, 3, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
