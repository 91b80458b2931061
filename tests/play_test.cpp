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
#include <string>
#include <thread>
#include <vector>

#include "support/play_fixture.h"
#include "support/process.h"
#include "support/sound_reader.h"
#include "tools/play/status_line.h"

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
        ErrorCase{"NoModule", {}, 2, "MODULE is required", {}},
        ErrorCase{"MissingFile", {"nothing.s3m"}, 1, "cannot read nothing.s3m", {}},
        ErrorCase{"NotAnS3m", {"TEXT"}, 1, "notes.txt is not an S3M module", {}},
        ErrorCase{"FifoAsModule", {"FIFO"}, 1, "fifo.s3m is not a regular file", {}},
        ErrorCase{"DeviceAsModule", {"/dev/zero"}, 1, "/dev/zero is not a regular file", {}},
        ErrorCase{"ChannelZero", {"--mute", "0", "MODULE"}, 2, "--mute: '0' is not a channel", {}},
        ErrorCase{"ChannelBeyond32", {"--solo", "30-33", "MODULE"}, 2, "--solo: '30-33' is not a channel", {}},
        ErrorCase{"BackwardRange", {"--mute", "1,5-3", "MODULE"}, 2, "--mute: '5-3' is not a channel", {}},
        ErrorCase{"EmptyItem", {"--mute", "1,,2", "MODULE"}, 2, "--mute: the list has an empty entry", {}},
        ErrorCase{"LoopsAndSeconds", {"--loops", "2", "--seconds", "1", "MODULE"}, 2, "excludes", {}},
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
