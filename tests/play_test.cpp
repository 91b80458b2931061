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

#include "tools/s3m/module_builder.h"
#include "support/folder_test.h"
#include "support/process.h"
#include "support/sound_reader.h"
#include "tools/play/status_line.h"

namespace fs = std::filesystem;

namespace {

constexpr int cardRate = 41160;

s3m::Sample loopedSaw(int period) {
    s3m::Sample s;
    for (int i = 0; i < period * 16; ++i) s.data.push_back(uint8_t(48 + 160 * (i % period) / period));
    s.loopEnd = uint32_t(s.data.size());
    return s;
}

// Two channels, a note on each every fourth row, and a break on row 15 of
// channel 2 back to the start: a pass of 16 rows at speed 3, under a
// second. Either channel's notes may be left out; the break stays.
s3m::ModuleBuilder shortSong(bool firstNotes = true, bool secondNotes = true) {
    s3m::ModuleBuilder m;
    m.speed = 3;
    m.samples = {loopedSaw(40), loopedSaw(25)};
    s3m::Pattern p;
    for (int r = 0; r < 16; r += 4) {
        if (firstNotes) p.rows[std::size_t(r)].push_back({0, s3m::noteByte(4, r / 4), 1});
        if (secondNotes) p.rows[std::size_t(r)].push_back({1, s3m::noteByte(5, 7), 2});
    }
    p.rows[15].push_back({1, {}, 0, {}, 3, 0});  // C00
    m.patterns = {p};
    m.orders = {0, 0xFF};
    return m;
}

class Play : public test::FolderTest {
protected:
    Play() : FolderTest("muzak-play-") {}
    // The disk driver at 1 ms a buffer: many times real time.
    test::ProcessOptions onDisk(const std::string& delayMs = "1") {
        return {dir,
                {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + (dir / "device.raw").string(),
                 "SDL_DISKAUDIODELAY=" + delayMs},
                false};
    }
    test::ProcessResult play(std::vector<std::string> args, const test::ProcessOptions& options) {
        args.insert(args.begin(), player());
        return test::run(args[0], args, options);
    }
    static std::string player() { return std::string(MUZAK_BIN_DIR) + "/muzak-play"; }
    test::Sound heard() { return test::readRawStereo(dir / "device.raw", cardRate); }
    test::Sound rendered(const fs::path& mod, std::vector<std::string> args) {
        args.insert(args.begin(), std::string(MUZAK_BIN_DIR) + "/muzak-render");
        args.insert(args.end(), {"-q", "-o", (dir / "render.wav").string(), mod.string()});
        auto r = test::run(args[0], args, {dir, {}, false});
        EXPECT_TRUE(r.exitedWith(0)) << r.err;
        return test::readSound(dir / "render.wav");
    }
};

// Frame for frame the 16-bit file's sound (within its rounding), then only
// silence while the device is closed. The device may play silence of its
// own while it starts: the two are lined up where they first grow loud.
void expectSameSound(const test::Sound& device, const test::Sound& file) {
    ASSERT_EQ(file.channels, 2);
    auto loudFrom = [](const test::Sound& s) {
        std::size_t i = 0;
        while (i < s.samples.size() && std::fabs(s.samples[i]) < 0.01f) ++i;
        return i / 2;
    };
    std::size_t fileStart = loudFrom(file);
    ASSERT_LT(fileStart, file.frames()) << "the render is silent";
    ASSERT_GE(loudFrom(device), fileStart);
    std::size_t offset = 2 * (loudFrom(device) - fileStart);
    ASSERT_GE(device.samples.size(), offset + file.samples.size());
    EXPECT_EQ(std::count(device.samples.begin(), device.samples.begin() + std::ptrdiff_t(offset), 0.0f),
              std::ptrdiff_t(offset));
    std::size_t differing = 0, first = 0;
    for (std::size_t i = 0; i < file.samples.size(); ++i) {
        double d = device.samples[offset + i] * 32767.0, f = file.samples[i] * 32768.0;
        if (std::fabs(d - f) > 0.51 && differing++ == 0) first = i;
    }
    EXPECT_EQ(differing, 0u) << "first at frame " << first / 2 << " of " << file.frames();
    std::size_t loud = 0;
    for (std::size_t i = offset + file.samples.size(); i < device.samples.size(); ++i) loud += device.samples[i] != 0;
    EXPECT_EQ(loud, 0u) << "after frame " << file.frames();
}

// Where the sound ends: the last frame that is not silent, plus one.
std::size_t soundEnd(const test::Sound& s) {
    std::size_t end = s.frames();
    while (end > 0 && s.at(end - 1, 0) == 0 && s.at(end - 1, 1) == 0) --end;
    return end;
}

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
                      EndCase{"SecondsWithoutTheFade", {"--seconds", "1.3", "--no-fade"}}),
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
        ErrorCase{"EmptyItem", {"--mute", "1,,2", "MODULE"}, 2, "--mute: '' is not a channel", {}},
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
