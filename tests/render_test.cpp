// muzak-render as a process: what the player and the card make of modules
// built in code (pitch, note-start fades, pan, one-shots, offsets), the
// options and the errors.
#include <gtest/gtest.h>

#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "audio/sound_file.h"
#include <nlohmann/json.hpp>

#include "tools/s3m/module_builder.h"
#include "support/folder_test.h"
#include "support/process.h"
#include "support/real_modules.h"
#include "support/song_walk.h"
#include "support/sound_reader.h"

namespace fs = std::filesystem;

namespace {

constexpr double cardRate = 41160;
constexpr double pi = 3.14159265358979323846;

class Render : public test::FolderTest {
protected:
    Render() : FolderTest("muzak-render-") {}
    test::ProcessResult render(std::vector<std::string> args) {
        args.insert(args.begin(), std::string(MUZAK_BIN_DIR) + "/muzak-render");
        return test::run(args[0], args, {dir, {}, false});
    }
    // As render(), but the program is killed if it has not ended within
    // `seconds`: a wait or a loop without end shows as a failure, not a hang.
    test::ProcessResult renderWithin(std::vector<std::string> args, int seconds, test::ProcessOptions options = {}) {
        args.insert(args.begin(), std::string(MUZAK_BIN_DIR) + "/muzak-render");
        options.cwd = dir;
        test::Process p(args[0], args, options);
        std::atomic<bool> done{false};
        std::thread watchdog([&] {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
            while (!done && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!done) kill(p.pid(), SIGKILL);
        });
        auto r = p.wait();
        done = true;
        watchdog.join();
        return r;
    }
    // Renders and reads back the WAV.
    test::Sound sound(const fs::path& mod, std::vector<std::string> args) {
        args.insert(args.end(), {"-q", "--force", "-o", (dir / "out.wav").string(), mod.string()});
        auto r = render(args);
        EXPECT_TRUE(r.exitedWith(0)) << r.err;
        return test::readSound(dir / "out.wav");
    }
};

// Samples as the module stores them: unsigned 8-bit.
s3m::Sample sineCycles(int period, int cycles, bool looped, int amplitude = 100) {
    s3m::Sample s;
    for (int i = 0; i < period * cycles; ++i)
        s.data.push_back(uint8_t(128 + std::lround(amplitude * std::sin(2 * pi * i / period))));
    if (looped) s.loopEnd = uint32_t(s.data.size());
    return s;
}

s3m::Sample constant(std::size_t length) {
    s3m::Sample s;
    s.data.assign(length, 228);
    s.loopEnd = uint32_t(length);
    return s;
}

// One pattern, played once; `notes` go into its rows.
s3m::ModuleBuilder song(std::vector<s3m::Sample> samples, std::vector<std::pair<int, s3m::Entry>> notes) {
    s3m::ModuleBuilder m;
    m.samples = std::move(samples);
    s3m::Pattern p;
    for (auto& [row, entry] : notes) p.rows[std::size_t(row)].push_back(entry);
    m.patterns.push_back(p);
    m.orders = {0, 0xFF};
    return m;
}

// ---- What is heard ------------------------------------------------------

class RenderPitch : public Render, public ::testing::WithParamInterface<int> {};

// A 64-point sine cycle at C of octave o: the frequency value is the
// instrument's 8363 x 42 over the period 27392 >> o, and the card moves
// (value >> 1) / 512 points per frame (bit 0 of the register is unused).
TEST_P(RenderPitch, NoteSoundsAtTheRateOfItsFrequencyValue) {
    int octave = GetParam();
    auto m = song({sineCycles(64, 64, true)}, {{0, {0, s3m::noteByte(octave, 0), 1}}});
    auto s = sound(module(m), {"--seconds", "1", "--no-fade"});
    uint32_t freqValue = 8363 * 42 / (27392 >> octave);
    double expected = cardRate * ((freqValue & 0xFFFF) >> 1) / 512.0 / 64;
    double measured = test::frequencyOf(s.channel(0), 2000, s.frames(), s.rate);
    EXPECT_NEAR(measured, expected, expected * 0.001);
}

INSTANTIATE_TEST_SUITE_P(Octaves, RenderPitch, ::testing::Values(2, 4, 6, 7));

// A loud voice that gets a new note: the pre-row ramp takes it down to 0xB0
// and the note start ramps it up from 0, both over tens of frames, so the
// level never jumps.
TEST_F(Render, NoteStartFadesOutAndInWithoutAClick) {
    auto m = song({constant(4000)}, {{0, {0, s3m::noteByte(4, 0), 1}}, {8, {0, s3m::noteByte(4, 0), 1}}});
    auto s = sound(module(m), {"--seconds", "1.5", "--no-fade"});
    std::vector<float> level = s.channel(0);
    for (float& x : level) x = std::fabs(x);
    const std::size_t row = std::size_t(cardRate * 0.12);  // speed 6, tempo 125
    double full = level[4 * row];
    ASSERT_GT(full, 0.05);
    // The note start: the first frame after row 7 at volume 0.
    std::size_t start = 7 * row;
    while (start < level.size() && level[start] > full * 0.001) ++start;
    ASSERT_LT(start, 9 * row);

    auto between = [&](std::size_t from, std::size_t to) {
        int n = 0;
        for (std::size_t i = from; i < to; ++i) n += level[i] > 0.1 * full && level[i] < 0.9 * full;
        return n;
    };
    EXPECT_GE(between(start - 80, start), 8);  // down to 0xB0...
    EXPECT_LT(level[start - 1], 0.1 * full);    // ...before the stop
    EXPECT_GE(between(start, start + 100), 8);  // and up again
    EXPECT_GT(level[start + 80], 0.95 * full);
    double biggestJump = 0;
    for (std::size_t i = 6 * row; i < 10 * row; ++i)
        biggestJump = std::max(biggestJump, double(std::fabs(level[i] - level[i - 1])));
    EXPECT_LT(biggestJump, 0.2 * full);
}

struct PanCase {
    const char* name;
    uint8_t channel;
    double leftOverRight;
};

class RenderPan : public Render, public ::testing::WithParamInterface<PanCase> {};

// Channel 0 is a left channel (pan 3), channel 1 a right one (pan 12).
TEST_P(RenderPan, ChannelSidesPlaceTheVoice) {
    auto m = song({sineCycles(64, 64, true)}, {{0, {GetParam().channel, s3m::noteByte(4, 0), 1}}});
    auto s = sound(module(m), {"--seconds", "0.5", "--no-fade"});
    double ratio = test::rms(s.channel(0), 4000, s.frames()) / test::rms(s.channel(1), 4000, s.frames());
    EXPECT_NEAR(ratio, GetParam().leftOverRight, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Sides, RenderPan,
                         ::testing::Values(PanCase{"Left", 0, 2.0}, PanCase{"Right", 1, 0.5}),
                         [](const auto& info) { return std::string(info.param.name); });

struct EndCase {
    const char* name;
    bool looped;
    uint8_t offset;   // sample-offset command's byte: 256 bytes each, 0 for none
    bool soundsAtTheEnd;
};

class RenderSampleEnd : public Render, public ::testing::WithParamInterface<EndCase> {};

// 2000 points at C-4 last about 9,800 frames. A one-shot then holds a
// constant level; an offset past the end stops it at once, and a loop
// entered past its end keeps sounding inside its loop.
TEST_P(RenderSampleEnd, OneShotsStopAndLoopsGoOn) {
    const auto& k = GetParam();
    s3m::Entry note{0, s3m::noteByte(4, 0), 1};
    if (k.offset) note.command = commandSampleOffset, note.info = k.offset;
    auto m = song({sineCycles(50, 40, k.looped)}, {{0, note}});
    auto s = sound(module(m), {"--seconds", "0.5", "--no-fade"});
    auto left = s.channel(0);
    if (!k.offset) EXPECT_GT(test::rms(left, 500, 9000), 0.02);
    double tail = test::swing(left, 12000, left.size());
    if (k.soundsAtTheEnd)
        EXPECT_GT(tail, 0.05);
    else
        EXPECT_LT(tail, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderSampleEnd,
                         ::testing::Values(EndCase{"OneShot", false, 0, false},
                                           EndCase{"OffsetPastTheEnd", false, 0x80, false},
                                           EndCase{"Loop", true, 0, true},
                                           EndCase{"OffsetPastTheLoopEnd", true, 0x80, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StillCase {
    const char* name;
    uint32_t c2spd;
    bool slideDown;  // E DF on every row: the period climbs until the voice stands
};

class RenderStill : public Render, public ::testing::WithParamInterface<StillCase> {};

// A middle-C rate of 0 or 1, or a slow one slid far down, gives the card a
// frequency value below 2, a step of 0: the looped voice stands on one point
// and the song plays on to its end.
TEST_P(RenderStill, AVoiceWithoutStepHoldsItsPoint) {
    const auto& k = GetParam();
    auto sample = sineCycles(50, 40, true);
    sample.c2spd = k.c2spd;
    std::vector<std::pair<int, s3m::Entry>> notes{{0, {0, s3m::noteByte(7, 0), 1}}};
    if (k.slideDown)
        for (int row = 0; row < 64; ++row) notes.push_back({row, {0, {}, 0, {}, commandPortamentoDown, 0xDF}});
    auto s = sound(module(song({sample}, notes)), {"--seconds", "1", "--no-fade"});
    auto left = s.channel(0);
    ASSERT_EQ(left.size(), std::size_t(cardRate));
    EXPECT_LT(test::swing(left, 20000, left.size()), 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderStill,
                         ::testing::Values(StillCase{"RateZero", 0, false}, StillCase{"RateOne", 1, false},
                                           StillCase{"Rate200SlidDown", 200, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Options --------------------------------------------------------------

s3m::ModuleBuilder shortSong() {
    // 16 rows at speed 3: 16 x 60 ms.
    auto m = song({sineCycles(50, 40, true)}, {{0, {0, s3m::noteByte(4, 0), 1}}, {8, {1, s3m::noteByte(5, 0), 1}}});
    m.speed = 3;
    m.patterns[0].rows[15].push_back({0, {}, 0, {}, 2, 0});  // B00: back to the first order
    return m;
}

double infoLength(const std::string& out) {
    std::smatch match;
    std::regex length("length: ([0-9.]+) s");
    return std::regex_search(out, match, length) ? std::stod(match[1]) : -1;
}

int infoRows(const std::string& out) {
    std::smatch match;
    std::regex rows("length: [^\n]*, ([0-9]+) rows;");
    return std::regex_search(out, match, rows) ? std::stoi(match[1]) : -1;
}

// Patches an instrument header of a built module: its name and flags byte.
void setSample(std::vector<uint8_t>& bytes, const s3m::ModuleBuilder& m, std::size_t index,
               const std::string& name, std::optional<uint8_t> flags = {}) {
    uint32_t h = m.layout().instrumentHeaderOffsets[index];
    std::copy(name.begin(), name.end(), bytes.begin() + h + 0x30);
    if (flags) bytes[h + 0x1F] = *flags;
}

// Three patterns of which the order list plays two (the third stands behind
// its 0xFF), ten channels of which one sits past the card's 15 voices and
// one is an AdLib channel, three instruments of which one is AdLib.
TEST_F(Render, InfoAndJsonGiveTheModuleAsItPlays) {
    s3m::ModuleBuilder m = song({sineCycles(50, 40, true), sineCycles(50, 40, false), sineCycles(10, 1, false)}, {});
    m.title = "fields";
    m.speed = 5;
    m.tempo = 130;
    m.samples[2].type = 2;
    m.channels[15] = 9;   // enabled, right side, but voice 15 is not active
    m.channels[20] = 20;  // an AdLib channel
    m.patterns.resize(3);
    m.orders = {0, 0xFE, 1, 0xFF, 2};
    std::vector<uint8_t> bytes = m.build();
    setSample(bytes, m, 0, "hello");
    setSample(bytes, m, 2, "world");
    std::ofstream(dir / "fields.s3m", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                std::streamsize(bytes.size()));
    fs::path mod = dir / "fields.s3m";

    // From the first pattern to the first sample's data.
    const uint32_t blockBytes = m.layout().sampleOffsets[0] - m.layout().patternOffsets[0];
    const std::string patterns = "patterns: 3, " + std::to_string(blockBytes) + " bytes\n";
    // 128 rows of 5 ticks of 16 interrupts at 1193182 / (186434 / 130) Hz.
    const double seconds = 128 * 5 * 16 / (1193182.0 / (186434 / 130));
    auto text = render({"--info", mod.string()});
    ASSERT_TRUE(text.exitedWith(0)) << text.err;
    for (const char* line :
         {"title: fields\n", "format: S3M, made with Scream Tracker 3.20, unsigned samples\n",
          "orders: 5 stored (2 markers), 2 played\n", patterns.c_str(), "instruments: 3, 2 of them samples\n",
          "channels: 9 enabled, 8 with a voice, 0 playing notes\n", "speed: 5\n", "tempo: 130\n",
          "sample names:\n   1  hello\n   3  world\n"})
        EXPECT_NE(text.out.find(line), std::string::npos) << line << " in\n" << text.out;
    EXPECT_NEAR(infoLength(text.out), seconds, 0.003);
    EXPECT_EQ(infoRows(text.out), 128);
    EXPECT_NE(text.out.find(" s (0:12), "), std::string::npos) << text.out;  // mm:ss of 12.3 s
    EXPECT_EQ(text.err, "");

    auto json = render({"--json", mod.string()});
    ASSERT_TRUE(json.exitedWith(0)) << json.err;
    auto j = nlohmann::json::parse(json.out);
    struct Field {
        const char* pointer;
        nlohmann::json value;
    };
    for (const auto& [pointer, value] :
         {Field{"/schema", 1}, Field{"/file/name", mod.string()}, Field{"/file/bytes", bytes.size()},
          Field{"/title", "fields"}, Field{"/format", "S3M"}, Field{"/tracker/name", "Scream Tracker 3.20"},
          Field{"/sampleFormat", "unsigned"}, Field{"/orders/count", 5}, Field{"/orders/stored", {0, 254, 1, 255, 2}},
          Field{"/orders/markers", 2}, Field{"/orders/playedCount", 2}, Field{"/patterns/count", 3},
          Field{"/patterns/blockBytes", blockBytes}, Field{"/instruments/count", 3}, Field{"/instruments/samples", 2},
          Field{"/samples/1/slot", 2}, Field{"/samples/1/loops", false}, Field{"/channels/enabled", 9},
          Field{"/channels/heard", 8}, Field{"/channels/playingNotes", 0}, Field{"/speed", 5}, Field{"/tempo", 130}, Field{"/length/rows", 128},
          Field{"/length/end", "repeats"}, Field{"/sampleNames", {"hello", "", "world"}},
          Field{"/compatibility", nlohmann::json::array()}})
        EXPECT_EQ(j.at(nlohmann::json::json_pointer(pointer)), value) << pointer;
    EXPECT_NEAR(j["length"]["seconds"].get<double>(), seconds, 0.003);
}

// The length of a pass, two passes, exact seconds, and the fade added on.
TEST_F(Render, LengthFollowsLoopsSecondsAndFade) {
    fs::path mod = module(shortSong());
    double pass = infoLength(render({"--info", mod.string()}).out);
    const double fade = 64 / 70.0;
    struct Case {
        std::vector<std::string> args;
        double seconds;
        double tolerance;
    };
    for (const auto& [args, seconds, tolerance] :
         {Case{{"--no-fade"}, pass, 0.002}, Case{{"--loops", "2", "--no-fade"}, 2 * pass, 0.003},
          Case{{}, pass + fade, 0.02}, Case{{"--seconds", "0.25", "--no-fade"}, 0.25, 0.5 / cardRate},
          Case{{"--seconds", "0.25"}, 0.25 + fade, 0.02}}) {
        auto s = sound(mod, args);
        EXPECT_NEAR(double(s.frames()) / s.rate, seconds, tolerance) << ::testing::PrintToString(args);
    }
}

// A channel left out of the mix sounds as the song without its notes (its
// B00 still ends the pass).
TEST_F(Render, MuteAndSoloLeaveChannelsOutOfTheMix) {
    auto withoutChannel = [](int channel) {
        auto m = shortSong();
        auto& row = m.patterns[0].rows[channel == 0 ? 0 : 8];
        row.erase(row.begin());
        return m;
    };
    auto firstOnly = sound(module(withoutChannel(1), "first.s3m"), {}).samples;
    auto secondOnly = sound(module(withoutChannel(0), "second.s3m"), {}).samples;
    fs::path mod = module(shortSong());
    EXPECT_EQ(sound(mod, {"--mute", "2"}).samples, firstOnly);
    EXPECT_EQ(sound(mod, {"--solo", "2-4"}).samples, secondOnly);
    EXPECT_EQ(sound(mod, {"--solo", "1,2", "--mute", "1"}).samples, secondOnly);
}

std::string contentsOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A link at an output's name, the sound's, the trace's or a stem's (one
// pointing out of the stems' folder, one pointing nowhere), is replaced by
// the file, as --force replaces a file; what it pointed at stays as it was.
TEST_F(Render, ALinkAtAnOutputsNameIsReplacedNotFollowed) {
    fs::path mod = module(shortSong());
    fs::create_directory(dir / "st");
    const std::pair<fs::path, fs::path> links[] = {
        {dir / "out.wav", dir / "sound-target"}, {dir / "t.trace", dir / "trace-target"},
        {dir / "st" / "01-i01.wav", dir / "stem-target"}};
    for (const auto& [link, target] : links) {
        std::ofstream(target) << "kept";
        fs::create_symlink(target, link);
    }
    fs::create_symlink(dir / "nowhere", dir / "st" / "02-i01.wav");
    auto r = render({"-q", "--force", "--seconds", "0.3", "--trace", (dir / "t.trace").string(), "--stems",
                     (dir / "st").string(), "-o", (dir / "out.wav").string(), mod.string()});
    ASSERT_TRUE(r.exitedWith(0)) << r.err;
    for (const auto& [link, target] : links) EXPECT_EQ(contentsOf(target), "kept") << target;
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    for (const fs::path& output : {dir / "out.wav", dir / "t.trace", dir / "st" / "01-i01.wav", dir / "st" / "02-i01.wav"}) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(output))) << output;
        EXPECT_GT(fs::file_size(output), 1000u) << output;
    }
}

// Runs at once onto one sound and one trace, each of another length: each
// name ends with one run's whole file, as that run alone writes it, and
// nothing is left beside them.
TEST_F(Render, RunsAtOnceOntoOneNameLeaveOneRunsWholeFile) {
    fs::path mod = module(shortSong());
    const std::string program = std::string(MUZAK_BIN_DIR) + "/muzak-render";
    auto argsFor = [&](int run, const std::string& sound, const std::string& trace) {
        return std::vector<std::string>{program, "-q", "--force", "--seconds", std::to_string(1 + run) + ".5",
                                        "--trace", trace, "-o", sound, mod.string()};
    };
    constexpr int runs = 8;
    std::vector<std::unique_ptr<test::Process>> together;
    for (int run = 0; run < runs; ++run)
        together.push_back(std::make_unique<test::Process>(
            program, argsFor(run, (dir / "one.wav").string(), (dir / "one.trace").string()),
            test::ProcessOptions{dir, {}, false}));
    for (auto& p : together) EXPECT_TRUE(p->wait().exitedWith(0));
    std::set<std::string> sounds, traces;
    for (int run = 0; run < runs; ++run) {
        const fs::path sound = dir / ("alone" + std::to_string(run) + ".wav"),
                       trace = dir / ("alone" + std::to_string(run) + ".trace");
        const std::vector<std::string> args = argsFor(run, sound, trace);
        ASSERT_TRUE(render(std::vector<std::string>(args.begin() + 1, args.end())).exitedWith(0));
        sounds.insert(contentsOf(sound));
        traces.insert(contentsOf(trace));
    }
    EXPECT_TRUE(sounds.count(contentsOf(dir / "one.wav")));
    EXPECT_TRUE(traces.count(contentsOf(dir / "one.trace")));
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "left " << entry.path();
}

TEST_F(Render, SameModuleSameBytes) {
    fs::path mod = module(shortSong());
    auto bytes = [&](const std::string& name) {
        EXPECT_TRUE(render({"-q", "-o", (dir / name).string(), mod.string()}).exitedWith(0));
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const char* ext : {".wav", ".flac", ".ogg"}) {
        std::string first = bytes(std::string("a") + ext);
        EXPECT_GT(first.size(), 1000u);
        EXPECT_EQ(first, bytes(std::string("b") + ext)) << ext;
    }
}

TEST_F(Render, OutputFormatFollowsTheExtensionAndTheRateOption) {
    fs::path mod = module(shortSong());
    struct Case {
        std::string name;
        std::vector<std::string> extra;
        int format;
        int rate;
    };
    for (const auto& [name, extra, format, rate] :
         {Case{"song.wav", {}, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 41160},
          Case{"x.flac", {}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 41160},
          Case{"x.ogg", {}, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 41160},
          Case{"r.wav", {"--rate", "48000"}, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000},
          Case{"d.wav", {"--bits", "24"}, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 41160},
          Case{"f.wav", {"--bits", "32", "--rate", "44100"}, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100},
          Case{"d.flac", {"--bits", "24"}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 41160}}) {
        std::vector<std::string> args = extra;
        args.insert(args.end(), {"-q", "--no-fade", "--seconds", "0.5"});
        if (name != "song.wav") args.insert(args.end(), {"-o", (dir / name).string()});
        args.push_back(mod.string());  // without -o: next to the module, .wav
        auto r = render(args);
        ASSERT_TRUE(r.exitedWith(0)) << r.err;
        auto s = test::readSound(dir / name);
        EXPECT_EQ(s.format, format) << name;
        EXPECT_EQ(s.rate, rate) << name;
        EXPECT_NEAR(double(s.frames()) / rate, 0.5, 0.01) << name;
        EXPECT_GT(test::rms(s.channel(0), 0, s.frames()), 0.01) << name;
    }
    // Converted, the tone keeps its pitch.
    auto converted = test::readSound(dir / "r.wav");
    auto native = test::readSound(dir / "song.wav");
    EXPECT_NEAR(test::frequencyOf(converted.channel(0), 2000, 20000, 48000),
                test::frequencyOf(native.channel(0), 2000, 17000, 41160), 1.0);
}

TEST_F(Render, TraceHasALineForEveryPortAccess) {
    fs::path mod = module(shortSong());
    auto r = render({"-q", "--seconds", "0.1", "--trace", (dir / "trace.txt").string(), mod.string()});
    ASSERT_TRUE(r.exitedWith(0)) << r.err;
    std::ifstream in(dir / "trace.txt");
    std::regex format("[0-9]+ (main|irq) (in 8 [0-9a-f]+ [0-9a-f]{2}|out 8 [0-9a-f]+ [0-9a-f]{2}|out 16 [0-9a-f]+ [0-9a-f]{4})");
    std::string line, first;
    int lines = 0, irq = 0, bad = 0;
    uint64_t lastFrame = 0;
    while (std::getline(in, line)) {
        if (!lines++) first = line;
        bad += !std::regex_match(line, format);
        irq += line.find(" irq ") != std::string::npos;
        uint64_t frame = std::stoull(line);
        bad += frame < lastFrame;
        lastFrame = frame;
    }
    EXPECT_EQ(first, "0 main out 8 323 4c");  // playerInit's reset comes first
    EXPECT_EQ(bad, 0);
    EXPECT_GT(irq, 1000);
    EXPECT_GT(lastFrame, uint64_t(0.1 * cardRate));  // through the fade

    // --trace - : the same lines on standard output, and no file named "-".
    auto piped = render({"-q", "--seconds", "0.1", "--trace", "-", "-o", (dir / "piped.wav").string(), mod.string()});
    ASSERT_TRUE(piped.exitedWith(0)) << piped.err;
    std::ifstream again(dir / "trace.txt");
    EXPECT_TRUE(piped.out == std::string(std::istreambuf_iterator<char>(again), {}));
    EXPECT_FALSE(fs::exists(dir / "-"));
}

// Every real module plays to a file that sounds, as long as --info says one
// pass lasts.
TEST_F(Render, RealModulesRenderForTheirLength) {
    auto modules = test::realModules();
    if (modules.empty()) GTEST_SKIP() << "the Debian packages with real modules cannot be fetched here";
    for (const auto& path : modules) {
        auto info = render({"--info", path.string()});
        ASSERT_TRUE(info.exitedWith(0)) << path << ": " << info.err;
        double length = infoLength(info.out);
        EXPECT_GT(length, 1.0) << path;
        auto s = sound(path, {"--no-fade"});
        EXPECT_NEAR(double(s.frames()) / s.rate, length, 0.002) << path;
        auto left = s.channel(0), right = s.channel(1);
        EXPECT_GT(test::rms(left, 0, left.size()) + test::rms(right, 0, right.size()), 0.01) << path;
    }
}

// ---- Where a pass ends ----------------------------------------------------

// A flow command in a pattern: B jumps to an order entry, C breaks to a row
// of the next one.
struct Flow {
    int pattern, row;
    uint8_t channel, command, info;
};

struct PassCase {
    const char* name;
    std::vector<uint8_t> orders;  // an 0xFF marker follows
    std::vector<Flow> flows;
};

void PrintTo(const PassCase& k, std::ostream* os) { *os << k.name; }

class RenderPass : public Render, public ::testing::WithParamInterface<PassCase> {};

// Three empty patterns at speed 1 and tempo 255 (16 interrupts of 731 timer
// counts a row), with jumps and breaks: --info's rows and the length of a
// two-pass render follow the walk of the order list.
TEST_P(RenderPass, EndsWhereTheOrderListComesBackToAPlayedRow) {
    const auto& k = GetParam();
    s3m::ModuleBuilder m;
    m.speed = 1;
    m.tempo = 255;
    m.samples = {constant(100)};
    m.patterns.resize(3);
    for (const Flow& f : k.flows)
        m.patterns[std::size_t(f.pattern)].rows[std::size_t(f.row)].push_back({f.channel, {}, 0, {}, f.command, f.info});
    m.orders = k.orders;
    m.orders.push_back(0xFF);
    auto walked = test::walkPasses(m, 2);
    const std::size_t expected[] = {walked[0].size(), walked[1].size()};
    fs::path mod = module(m);

    auto info = render({"--info", mod.string()});
    ASSERT_TRUE(info.exitedWith(0)) << info.err;
    EXPECT_EQ(infoRows(info.out), int(expected[0])) << info.out;

    const double rowSeconds = 16 * 731 / 1193182.0;
    auto s = sound(mod, {"--loops", "2", "--no-fade"});
    EXPECT_NEAR(double(s.frames()) / s.rate, double(expected[0] + expected[1]) * rowSeconds, rowSeconds / 4);
}

INSTANTIATE_TEST_SUITE_P(
    Flows, RenderPass,
    ::testing::Values(
        PassCase{"NoFlow", {0, 1, 2}, {}},
        PassCase{"JumpBackToTheSecondEntry", {0, 1, 2}, {{2, 63, 0, commandPositionJump, 1}}},
        PassCase{"JumpToTheHead", {0, 1, 2}, {{2, 63, 0, commandPositionJump, 0}}},
        PassCase{"JumpInsideTheFirstPattern", {0}, {{0, 15, 0, commandPositionJump, 0}}},
        PassCase{"BreakIntoTheFirstPattern", {0, 1, 2}, {{2, 10, 0, commandPatternBreak, 5}}},
        PassCase{"BreakOnTheLastRowWraps", {0, 1, 2}, {{2, 63, 0, commandPatternBreak, 5}}},
        PassCase{"BreakToTheNextEntry", {0, 1, 2}, {{0, 31, 0, commandPatternBreak, 0}}},
        PassCase{"JumpPastTheListIsIgnored", {0, 1, 2}, {{1, 20, 0, commandPositionJump, 9}}},
        PassCase{"JumpAndBreakOnOneRow", {0, 1, 2}, {{2, 40, 1, commandPositionJump, 1}, {2, 40, 0, commandPatternBreak, 8}}},
        // The first jump leaves entry 0 after one row and passes over the
        // last row of entry 1, which the second jump then plays.
        PassCase{"JumpAheadThenBack", {0, 1, 2}, {{0, 0, 0, commandPositionJump, 2}, {2, 63, 0, commandPositionJump, 1}}},
        PassCase{"JumpOntoASkipMarker", {0, 0xFE, 1, 0xFE, 2}, {{2, 63, 0, commandPositionJump, 1}}},
        PassCase{"SkipMarkerAtTheHead", {0xFE, 0, 1, 2}, {{2, 63, 0, commandPatternBreak, 7}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Errors ---------------------------------------------------------------

// Every refusal and every failure: one line, a non-zero exit, within a few
// seconds (no wait on a FIFO, no endless read or write), no file left, and
// the module and an existing file as they were.
TEST_F(Render, ErrorsAreOneLineAndANonZeroExit) {
    fs::path mod = module(shortSong());
    const auto moduleBytes = s3m::ModuleBuilder(shortSong()).build();
    std::ofstream(dir / "text.s3m") << "not a module at all";
    ASSERT_EQ(mkfifo((dir / "fifo.s3m").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.s3m");
    std::ofstream(dir / "huge.s3m").close();
    fs::resize_file(dir / "huge.s3m", 65 << 20);
    fs::path itself = module(shortSong(), "song.wav");
    fs::create_symlink(mod, dir / "link.wav");
    std::ofstream(dir / "there.wav") << "kept";
    std::ofstream(dir / "there.txt") << "kept";
    fs::create_directory(dir / "st");
    std::ofstream(dir / "st" / "01-i01.wav") << "kept";  // the stem of channel 1
    const std::string there = (dir / "there.wav").string(), thereTrace = (dir / "there.txt").string(),
                      stem = (dir / "st" / "01-i01.wav").string();
    for (const char* ext : {"wav", "flac", "ogg"}) fs::create_symlink("/dev/full", dir / (std::string("full.") + ext));
    const std::string out = (dir / "out.wav").string(), trace = (dir / "t.txt").string();
    enum class Stdout { Pipe, Closed, OnTheModule };
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string says;  // part of the message
        Stdout standardOutput = Stdout::Pipe;
        long fileSizeLimit = 0;  // bytes, with SIGXFSZ at its default
    };
    for (const auto& [name, args, says, standardOutput, fileSizeLimit] : {
             Case{"MissingModule", {(dir / "none.s3m").string()}, "No such file"},
             Case{"NotAModule", {(dir / "text.s3m").string()}, "not an S3M module"},
             Case{"FifoAsModule", {(dir / "fifo.s3m").string()}, "not a regular file"},
             Case{"DirectoryAsModule", {(dir / "folder.s3m").string()}, "is a directory"},
             Case{"DeviceAsModule", {"-o", (dir / "z.wav").string(), "/dev/zero"}, "not a regular file"},
             Case{"HugeModule", {(dir / "huge.s3m").string()}, "larger than a module can be"},
             Case{"NoModuleGiven", {}, "MODULE"},
             Case{"DefaultOutputIsTheModule", {itself.string()}, "it is the default output"},
             Case{"OutputIsTheModule", {"-o", mod.string(), mod.string()}, "-o " + mod.string() + " is the module"},
             Case{"OutputLinksToTheModule", {"--force", "-o", (dir / "link.wav").string(), mod.string()},
                  "will not write over the module"},
             Case{"StandardOutputIsTheModule", {"-o", "-", mod.string()}, "standard output is the module",
                  Stdout::OnTheModule},
             Case{"TraceIsTheModule", {"--trace", mod.string(), "-o", out, mod.string()}, "--trace"},
             Case{"TraceOnStandardOutputIsTheModule", {"--trace", "-", "-o", out, mod.string()},
                  "standard output (--trace -) is the module", Stdout::OnTheModule},
             Case{"SummaryOnStandardOutputIsTheModule", {"--info", mod.string()}, "standard output is the module",
                  Stdout::OnTheModule},
             Case{"StandardOutputClosed", {"-o", "-", mod.string()}, "standard output is closed", Stdout::Closed},
             Case{"TraceToAFileWithStandardOutputClosed", {"--trace", trace, "-o", "-", mod.string()},
                  "standard output is closed", Stdout::Closed},
             Case{"TraceIsTheOutput", {"--trace", out, "-o", out, mod.string()}, "would go into one file"},
             Case{"TraceAndSoundOnStandardOutput", {"--trace", "-", "-o", "-", mod.string()},
                  "cannot both go to standard output"},
             Case{"OutputExists", {"-o", (dir / "there.wav").string(), mod.string()}, "exists (use --force"},
             Case{"TraceExists", {"--trace", (dir / "there.txt").string(), "-o", out, mod.string()},
                  "exists (use --force"},
             Case{"UnwritableOutput", {"-o", (dir / "no" / "such" / "dir.wav").string(), mod.string()}, "dir.wav"},
             Case{"OutputIsAFolder", {"-o", dir.string() + "/", mod.string()}, "/ is a folder: name a sound file"},
             Case{"StemsFolderIsAFile", {"--stems", (dir / "there.txt").string(), "-o", out, mod.string()},
                  "there.txt is not a folder"},
             Case{"StemsFolderUnmade", {"--stems", (dir / "no" / "stems").string(), "-o", out, mod.string()},
                  "stems: No such file"},
             // Refused or failed with --force: the files there stay as they were.
             Case{"StemsFolderIsAFileWithTheTraceThere",
                  {"--force", "--trace", thereTrace, "--stems", there, "-o", out, mod.string()}, "is not a folder"},
             Case{"StemsFolderUnmadeWithTheOutputThere",
                  {"--force", "--trace", thereTrace, "--stems", (dir / "no" / "stems").string(), "-o", there,
                   mod.string()},
                  "stems: No such file"},
             Case{"StemIsTheSound", {"--force", "--trace", thereTrace, "--stems", (dir / "st").string(), "-o", stem,
                                     mod.string()},
                  "would go into the file of the sound"},
             Case{"StemIsTheTrace", {"--force", "--stems", (dir / "st").string(), "--trace", stem, "-o", there,
                                     mod.string()},
                  "would go into the file of the trace"},
             Case{"FileSizeLimitWithTheOutputThere", {"--force", "--trace", thereTrace, "-o", there, mod.string()},
                  "File too large", Stdout::Pipe, 100000},
             Case{"UnknownExtension", {"-o", (dir / "x.mp3").string(), mod.string()}, ".wav, .flac or .ogg"},
             Case{"UnwritableTrace", {"--trace", (dir / "no" / "t.txt").string(), "-o", out, mod.string()}, "t.txt"},
             Case{"FullDeviceWav", {"-o", (dir / "full.wav").string(), mod.string()}, "No space left"},
             Case{"FullDeviceFlac", {"-o", (dir / "full.flac").string(), mod.string()}, "No space left"},
             Case{"FullDeviceOgg", {"-o", (dir / "full.ogg").string(), mod.string()}, "No space left"},
             Case{"FileSizeLimitWav", {"-o", out, mod.string()}, "File too large", Stdout::Pipe, 100000},
             Case{"FileSizeLimitOgg", {"-o", (dir / "r.ogg").string(), mod.string()}, "File too large", Stdout::Pipe,
                  4000},
             Case{"FileSizeLimitStems", {"--stems", (dir / "stems").string(), "-o", "-", mod.string()},
                  "File too large", Stdout::Pipe, 100000},
             Case{"FileSizeLimitTrace", {"--trace", trace, "-o", out, mod.string()}, "t.txt: File too large",
                  Stdout::Pipe, 100000},
             Case{"ZeroLoops", {"--loops", "0", mod.string()}, "loops"},
             Case{"LoopsNotANumber", {"--loops", "many", mod.string()}, "loops"},
             Case{"NegativeSeconds", {"--seconds", "-1", mod.string()}, "seconds"},
             Case{"NanSeconds", {"--seconds", "nan", mod.string()}, "seconds"},
             Case{"InfiniteSeconds", {"--seconds", "inf", mod.string()}, "seconds"},
             Case{"LoopsAndSeconds", {"--loops", "2", "--seconds", "3", mod.string()},
                  "--loops and --seconds cannot be given together; try muzak-render --help"},
             Case{"SeekSecondsPastSixty", {"--seek", "1:75", mod.string()}, "'1:75' is not a time"},
             Case{"SeekOneDigitOfSeconds", {"--seek", "1:5", mod.string()}, "'1:5' is not a time"},
             Case{"SeekNegative", {"--seek", "-2", mod.string()}, "is not a time"},
             Case{"StartRowPast63", {"--start", "3:64", mod.string()}, "'3:64' is not ORDER[:ROW]"},
             Case{"StartAndSeek", {"--start", "1", "--seek", "2", mod.string()}, "--seek and --start cannot be given together"},
             Case{"GainTooLoud", {"--gain", "30", mod.string()}, "gain"},
             Case{"RateTooLow", {"--rate", "10", mod.string()},
                  "--rate: '10' is not a rate in Hz from 8000 to 384000; try muzak-render --help"},
             Case{"RateThatFlacCannotHold", {"--rate", "65537", "-o", (dir / "r.flac").string(), mod.string()}, "FLAC"},
             Case{"RateThatVorbisCannotHold", {"--rate", "250000", "-o", (dir / "r.ogg").string(), mod.string()},
                  "Vorbis"},
             Case{"FloatThatFlacCannotHold", {"--bits", "32", "-o", (dir / "r.flac").string(), mod.string()},
                  "FLAC cannot hold 32-bit float"},
             Case{"BitsForVorbis", {"--bits", "24", "-o", (dir / "r.ogg").string(), mod.string()}, "takes no --bits"},
             Case{"BitsNotADepth", {"--bits", "20", mod.string()}, "bits"},
             Case{"UnknownOption", {"--louder", mod.string()}, "there is no option --louder; try muzak-render --help"},
             Case{"TwoModules", {mod.string(), mod.string()}, "one MODULE only; try muzak-render --help"},
             Case{"InfoTakesNoOutput", {"--info", "-o", out, mod.string()},
                  "--info tells what the module holds and how it plays from its start: it takes no --output; try"},
             Case{"JsonTakesNoSeekNorStems", {"--json", "--seek", "3", "--stems", (dir / "stems").string(), mod.string()},
                  "--json tells what the module holds and how it plays from its start: it takes no --seek, --stems; try"},
             Case{"NoModule", {}, "MODULE is required; try muzak-render --help"},
             Case{"AValueMissing", {mod.string(), "--loops"}, "--loops needs a value; try muzak-render --help"},
         }) {
        test::ProcessOptions options;
        options.closeStandardOutput = standardOutput == Stdout::Closed;
        if (standardOutput == Stdout::OnTheModule) options.standardOutput = mod;
        std::vector<std::string> argv = args;
        test::ProcessResult r;
        if (fileSizeLimit) {
            argv.insert(argv.begin(), {"prlimit", "--fsize=" + std::to_string(fileSizeLimit),
                                       std::string(MUZAK_BIN_DIR) + "/muzak-render", "-q", "--seconds", "5"});
            r = test::run("/usr/bin/prlimit", argv, {dir, {}, false});
        } else {
            r = renderWithin(argv, 20, options);
        }
        EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) != 0) << name << ": " << r.status;
        ASSERT_FALSE(r.err.empty()) << name;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << name << ": " << r.err;
        EXPECT_EQ(r.err.rfind("muzak-render: ", 0), 0u) << name << ": " << r.err;
        EXPECT_NE(r.err.find(says), std::string::npos) << name << ": " << r.err;
        for (const char* left : {"x.mp3", "z.wav", "r.flac", "r.ogg", "fifo.wav", "text.wav", "out.wav", "t.txt", "-"})
            EXPECT_FALSE(fs::exists(dir / left)) << name << " left " << left;
        EXPECT_FALSE(fs::exists(dir / "stems")) << name << " left the stems' folder it made";
        for (const fs::path& folder : {dir, dir / "st"})
            for (const auto& entry : fs::directory_iterator(folder))
                EXPECT_NE(entry.path().filename().string()[0], '.') << name << " left " << entry.path();
        std::ifstream in(mod, std::ios::binary);
        EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), moduleBytes) << name;
        for (const fs::path& kept : {dir / "there.wav", dir / "there.txt", dir / "st" / "01-i01.wav"}) {
            std::ifstream in(kept);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept") << name << ": " << kept;
        }
    }
    EXPECT_EQ(moduleBytes.size(), fs::file_size(itself));
}

// A file cut short renders, with silence for what it lacks, after one line
// that says so; --info says it in its report instead.
TEST_F(Render, ACutFileRendersAfterALineThatSaysSo) {
    auto bytes = shortSong().build();
    bytes.resize(bytes.size() - 100);
    fs::path mod = dir / "cut.s3m";
    std::ofstream(mod, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    auto r = render({"-q", "--seconds", "0.5", "-o", (dir / "cut.wav").string(), mod.string()});
    EXPECT_TRUE(r.exitedWith(0)) << r.err;
    EXPECT_TRUE(std::regex_match(r.err, std::regex("muzak-render: " + mod.string() +
                                                   ": the file ends at byte [0-9,]+, inside sample [0-9]+'s data: 1 "
                                                   "sample cut, 100 bytes played as silence\n")))
        << r.err;
    EXPECT_TRUE(fs::exists(dir / "cut.wav"));
    auto info = render({"--info", mod.string()});
    EXPECT_TRUE(info.exitedWith(0));
    EXPECT_EQ(info.err, "");
    EXPECT_NE(info.out.find("compatibility: plays otherwise than in its tracker:\n  the file ends at byte"),
              std::string::npos)
        << info.out;
}

// An order list with no pattern before its 0xFF: the song ends at once, and
// --loops stops there instead of counting the silence.
TEST_F(Render, ASongThatEndsEndsTheRender) {
    auto m = shortSong();
    m.orders = {0xFE, 0xFF, 0};
    auto s = sound(module(m), {"--loops", "1000", "--no-fade"});
    EXPECT_LT(double(s.frames()) / s.rate, 0.01);
}

// -o - : the WAV stream that a pipe gets holds the frames of the file.
TEST_F(Render, StandardOutputGetsAWavStream) {
    fs::path mod = module(shortSong());
    auto piped = render({"-q", "--seconds", "0.5", "-o", "-", mod.string()});
    ASSERT_TRUE(piped.exitedWith(0)) << piped.err;
    ASSERT_GT(piped.out.size(), 44u);
    EXPECT_EQ(piped.out.substr(0, 4), "RIFF");
    EXPECT_EQ(piped.out.substr(36, 4), "data");
    EXPECT_EQ(piped.out.substr(40, 4), std::string(4, '\xFF'));  // length not known when it went out
    EXPECT_TRUE(render({"-q", "--seconds", "0.5", "-o", (dir / "file.wav").string(), mod.string()}).exitedWith(0));
    std::ifstream in(dir / "file.wav", std::ios::binary);
    std::string file(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(piped.out.substr(44), file.substr(44));
    std::ofstream(dir / "stream.wav", std::ios::binary) << piped.out;
    auto s = test::readSound(dir / "stream.wav");
    EXPECT_EQ(s.frames(), (file.size() - 44) / 4);
}

// -o /dev/null renders to nothing, as a WAV stream would go, for timing a
// render or checking a module; its stems are WAV files, and the device
// stays the device.
TEST_F(Render, TheNullDeviceTakesARender) {
    fs::path mod = module(shortSong());
    auto r = render({"-q", "--seconds", "1", "--stems", (dir / "stems").string(), "-o", "/dev/null", mod.string()});
    ASSERT_TRUE(r.exitedWith(0)) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_GT(test::readSound(dir / "stems" / "01-i01.wav").frames(), std::size_t(cardRate));
}

// A reader of standard output that goes away (`| head`) ends the render as
// it ends cat: by SIGPIPE, without a word, its files removed.
TEST_F(Render, AReaderThatGoesAwayEndsItQuietly) {
    fs::path mod = module(shortSong());
    const std::string out = (dir / "out.wav").string();
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"-q", "--seconds", "60", "-o", "-", mod.string()},
             {"-q", "--seconds", "60", "--trace", "-", "-o", out, mod.string()},
         }) {
        std::vector<std::string> argv = {"bash", "-c", "\"$0\" \"$@\" | head -c 100 >/dev/null; exit ${PIPESTATUS[0]}",
                                         std::string(MUZAK_BIN_DIR) + "/muzak-render"};
        argv.insert(argv.end(), args.begin(), args.end());
        auto r = test::run("/bin/bash", argv, {dir, {}, false});
        EXPECT_TRUE(r.exitedWith(128 + SIGPIPE)) << ::testing::PrintToString(args) << ": " << r.status;
        EXPECT_EQ(r.err, "") << ::testing::PrintToString(args);
        EXPECT_FALSE(fs::exists(out));
    }
}

// A WAV file whose data may pass the 4 GiB of its 32-bit sizes is RF64 from
// its first byte, with the real sizes in its ds64 chunk at the end.
TEST_F(Render, WavThatMayPassFourGibIsRf64) {
    std::vector<float> frames(2 * 1000, 0.25f);
    struct Case {
        uint64_t framesExpected;
        int format;
    };
    for (auto [expected, format] : {Case{0, SF_FORMAT_WAV}, Case{1073741814, SF_FORMAT_WAV},
                                    Case{1073741815, SF_FORMAT_RF64}, Case{3000000000, SF_FORMAT_RF64}}) {
        audio::SoundFileWriter writer;
        std::string error;
        ASSERT_TRUE(writer.open((dir / "big.wav").string(), 41160, &error, expected)) << error;
        ASSERT_TRUE(writer.write(frames.data(), 1000));
        ASSERT_TRUE(writer.close());
        auto s = test::readSound(dir / "big.wav");
        EXPECT_EQ(s.format, format | SF_FORMAT_PCM_16) << expected;
        EXPECT_EQ(s.frames(), 1000u) << expected;
        EXPECT_NEAR(s.samples[0], 0.25, 0.001) << expected;
    }
}

// On a terminal, a render of 1000 passes (16 minutes of music) shows how far
// it is, in percent of the whole length, and the time left, and clears the
// line at its end.
TEST_F(Render, ProgressOnATerminalKnowsTheLengthWithLoops) {
    s3m::ModuleBuilder slower = shortSong();
    slower.speed = 12;  // a pass of 3.8 s
    fs::path mod = module(slower);
    double pass = infoLength(render({"--info", mod.string()}).out);
    int terminal = -1;
    pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::string tool = std::string(MUZAK_BIN_DIR) + "/muzak-render", out = (dir / "long.wav").string();
        // Long enough for the progress to be drawn more than once (every
        // 100 ms), at 8000 Hz, where the file stays small (123 MB).
        execl(tool.c_str(), tool.c_str(), "--loops", "1000", "--no-fade", "--rate", "8000", "-o", out.c_str(),
              mod.c_str(), nullptr);
        _exit(127);
    }
    std::string shown;
    char buffer[4096];
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, std::size_t(n));
    int status = 0;
    waitpid(pid, &status, 0);
    close(terminal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(shown, match, std::regex(R"(\] +([0-9]+)%  [0-9.]+ / ([0-9.]+) s  [0-9]+ s left)")))
        << shown;
    // Done, it clears its line: no prompt follows a stale bar.
    EXPECT_TRUE(shown.ends_with("\r\033[K")) << shown.substr(shown.size() - std::min<std::size_t>(shown.size(), 120));
    auto s = test::readSound(dir / "long.wav");
    EXPECT_NEAR(std::stod(match[2]), double(s.frames()) / s.rate, 0.1);  // the length it came to
    EXPECT_NEAR(std::stod(match[2]), 1000 * pass, 20.0);
}

// The file being written beside `name` in its folder, ".NAME.XXXXXX"; none
// before it is made.
std::optional<fs::path> besideFile(const fs::path& name) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(name.parent_path(), error))
        if (entry.path().filename().string().rfind("." + name.filename().string() + ".", 0) == 0) return entry.path();
    return std::nullopt;
}

// Waits until the file beside `name` holds a megabyte.
void waitForABesideFile(const fs::path& name) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        std::error_code error;
        auto beside = besideFile(name);
        if (beside && fs::file_size(*beside, error) >= 1000000) return;
        if (std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "no file grows beside " << name;
}

// Every signal that would end the render by its default action stops it:
// its files, written beside their names, go, and the files that stood at
// those names (replaced with --force only once all were done) stay as they
// were.
TEST_F(Render, SignalEndsTheRenderAndLeavesTheFilesThatStoodThere) {
    fs::path mod = module(shortSong());
    fs::path out = dir / "long.wav", trace = dir / "long.trace";
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,
                       SIGPWR, SIGRTMIN, SIGRTMAX}) {
        SCOPED_TRACE(signal);
        std::ofstream(out) << "precious sound";
        std::ofstream(trace) << "precious trace";
        std::vector<std::string> args = {std::string(MUZAK_BIN_DIR) + "/muzak-render", "-q", "--force", "--seconds",
                                         "80000", "--trace", trace.string(), "-o", out.string(), mod.string()};
        test::Process p(args[0], args, {dir, {}, false});
        waitForABesideFile(out);
        kill(p.pid(), signal);
        auto r = p.wait();
        EXPECT_TRUE(r.exitedWith(128 + signal)) << r.status << " " << r.err;
        EXPECT_EQ(r.err, "muzak-render: interrupted; " + out.string() + " not written\n");
        EXPECT_EQ(contentsOf(out), "precious sound");
        EXPECT_EQ(contentsOf(trace), "precious trace");
        EXPECT_FALSE(besideFile(out) || besideFile(trace));
    }
}

// The stems' processes end with the render, their files beside the stems'
// names gone; a stem that stood there stays, and a folder the render made
// goes once it is empty.
TEST_F(Render, SignalEndsTheStemsProcessesAndRemovesTheirFiles) {
    fs::path mod = module(shortSong());
    fs::path out = dir / "long.wav";
    for (bool folderThere : {true, false}) {
        SCOPED_TRACE(folderThere ? "a stem there" : "no folder");
        fs::remove_all(dir / "stems");
        if (folderThere) {
            fs::create_directory(dir / "stems");
            std::ofstream(dir / "stems" / "01-i01.wav") << "precious stem";
        }
        std::vector<std::string> args = {std::string(MUZAK_BIN_DIR) + "/muzak-render", "-q", "--force", "--seconds",
                                         "80000", "--stems", (dir / "stems").string(), "-o", out.string(),
                                         mod.string()};
        test::Process p(args[0], args, {dir, {}, false});
        waitForABesideFile(dir / "stems" / "01-i01.wav");
        kill(p.pid(), SIGTERM);
        auto r = p.wait();
        EXPECT_TRUE(r.exitedWith(128 + SIGTERM)) << r.status << " " << r.err;
        EXPECT_EQ(r.err, "muzak-render: interrupted; " + out.string() + " and the stems not written\n");
        EXPECT_FALSE(fs::exists(out));
        if (folderThere) {
            EXPECT_EQ(contentsOf(dir / "stems" / "01-i01.wav"), "precious stem");
            EXPECT_EQ(std::distance(fs::directory_iterator(dir / "stems"), {}), 1);
        } else {
            EXPECT_FALSE(fs::exists(dir / "stems"));
        }
    }
}

}  // namespace

// ---- For authors: starting anywhere, stems, gain --------------------------

namespace authors {

// Six rows of speed 2 in a pass: order 0 rows 0-2, C03 into order 1 at row
// 3, rows 3-5, then B00 back to the start. A long looped note on channel 1
// sounds across the rows and the jumps.
s3m::ModuleBuilder jumpingSong() {
    auto m = song({sineCycles(60, 30, true), sineCycles(23, 40, false)},
                  {{0, {0, s3m::noteByte(3, 0), 1}}, {1, {1, s3m::noteByte(5, 0), 2}},
                   {2, {.channel = 2, .command = 3, .info = 3}}});
    m.speed = 2;
    m.patterns.resize(2);
    m.patterns[1].rows[3] = {{1, s3m::noteByte(5, 5), 2}};
    m.patterns[1].rows[5] = {{.channel = 2, .command = 2, .info = 0}};
    m.orders = {0, 1, 0xFF};
    return m;
}

// Interrupt k (from 1) of tempo 125 falls before the first 41,160 Hz frame
// that starts at or after k x 1491 / 1,193,182 s; the n-th row played (from
// 0) is read on interrupt 1 + 32 n at speed 2.
uint64_t interruptFrame(uint64_t k) { return (k * 1491 * 41160 + 1193181) / 1193182; }
uint64_t rowReadFrame(int n) { return interruptFrame(1 + 32 * uint64_t(n)); }

}  // namespace authors

// Each start against the frames of the render from the start: two passes
// and the fade, the second pass after the jump back.
TEST_F(Render, SeekAndStartGiveTheRenderFromThereOn) {
    fs::path mod = module(authors::jumpingSong());
    const test::Sound whole = sound(mod, {"--loops", "2"});
    const uint64_t musicEnd = authors::interruptFrame(2 + 32 * 12);  // the third pass's first tick
    struct Case {
        std::vector<std::string> args;
        uint64_t frame;
        const char* says;  // on standard error; "" for nothing
    };
    const Case cases[] = {
        {{"--seek", "0.05"}, 2058, ""},                        // inside the first notes
        {{"--seek", "0:00.1234"}, 5079, ""},                   // between two interrupts, as m:ss
        {{"--start", "1:3"}, authors::rowReadFrame(3), ""},    // the row after the break
        {{"--start", "1"}, authors::rowReadFrame(3), ""},      // order 1 is first played from row 3
        {{"--seek", "0.3"}, 12348, ""},                        // in the second pass
        {{"--seek", "5"}, musicEnd, "--seek 5 is past the end of the music, which ends at 0:00.4; beginning there"},
        {{"--start", "0:5"}, musicEnd, "--start 0:5: the music ends at 0:00.4 without playing order 0 row 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        auto args = c.args;
        args.insert(args.end(), {"--loops", "2", "-q", "--force", "-o", (dir / "from.wav").string(), mod.string()});
        auto r = render(args);
        ASSERT_TRUE(r.exitedWith(0)) << r.err;
        if (*c.says)
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        else
            EXPECT_EQ(r.err, "");
        const test::Sound from = test::readSound(dir / "from.wav");
        ASSERT_EQ(from.frames(), whole.frames() - c.frame);
        EXPECT_TRUE(std::equal(from.samples.begin(), from.samples.end(), whole.samples.begin() + 2 * c.frame));
    }
    // --seconds counts from the start point.
    auto s = sound(mod, {"--seek", "0.1", "--seconds", "0.2", "--no-fade"});
    EXPECT_EQ(s.frames(), 8232u);
    EXPECT_TRUE(std::equal(s.samples.begin(), s.samples.end(), whole.samples.begin() + 2 * 4116));
    // Music without an end looks for a row for two passes, then begins at
    // the start.
    auto r = render({"--start", "0:5", "--seconds", "0.2", "--no-fade", "-q", "-o", (dir / "unplayed.wav").string(),
                     mod.string()});
    ASSERT_TRUE(r.exitedWith(0)) << r.err;
    EXPECT_EQ(r.err, "muzak-render: --start 0:5: the song does not come to order 0 row 5 in two passes; beginning at its start\n");
    const test::Sound unplayed = test::readSound(dir / "unplayed.wav");
    ASSERT_EQ(unplayed.frames(), 8232u);
    EXPECT_TRUE(std::equal(unplayed.samples.begin(), unplayed.samples.end(), whole.samples.begin()));
}

// Channels 1 and 2 play three notes of two instruments; channel 3 only a
// break, channel 4 a note that --mute leaves out. Each stem is its
// channel's mix alone; together they are the render, within each file's
// rounding, as it stays below the limit's knee here.
TEST_F(Render, StemsAddUpToTheRender) {
    auto m = song({sineCycles(60, 30, true, 60), sineCycles(23, 40, false, 90)},
                  {{0, {0, s3m::noteByte(4, 0), 1}},
                   {0, {1, s3m::noteByte(5, 0), 2}},
                   {0, {3, s3m::noteByte(4, 7), 1}},
                   {4, {1, s3m::noteByte(4, 9), 1}},
                   {8, {0, s3m::noteByte(3, 2), 2}},
                   {10, {.channel = 2, .command = 3, .info = 0}}});
    m.speed = 3;
    auto bytes = m.build();
    setSample(bytes, m, 0, "Lead / Saw!");
    setSample(bytes, m, 1, ".. bass");
    fs::path mod = dir / "song.s3m";
    std::ofstream(mod, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    const std::vector<std::string> args = {"-q", "--mute", "4", "--stems", (dir / "stems").string(),
                                           "-o", (dir / "mix.flac").string(), mod.string()};
    auto r = render(args);
    ASSERT_TRUE(r.exitedWith(0)) << r.err;
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir / "stems")) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"01-i01-Lead_Saw.flac", "02-i02-bass.flac"}));
    EXPECT_EQ(r.err, "");
    // --info's channels playing notes are the stems there are, without --mute.
    auto info = render({"--json", mod.string()});
    ASSERT_TRUE(info.exitedWith(0)) << info.err;
    EXPECT_EQ(nlohmann::json::parse(info.out)["channels"]["playingNotes"], names.size() + 1);

    const test::Sound mix = test::readSound(dir / "mix.flac");
    std::vector<test::Sound> stems;
    for (const auto& name : names) stems.push_back(test::readSound(dir / "stems" / name));
    float peak = 0;
    for (float v : mix.samples) peak = std::max(peak, std::fabs(v));
    ASSERT_LT(peak, 0.5f);  // below the knee
    ASSERT_GT(peak, 0.1f);
    const double lsb = 1 / 32768.0;
    std::size_t off = 0;
    for (const auto& stem : stems) {
        ASSERT_EQ(stem.frames(), mix.frames());
        EXPECT_EQ(stem.format, mix.format);
        EXPECT_GT(test::rms(stem.samples, 0, stem.samples.size()), 0.01);
    }
    for (std::size_t i = 0; i < mix.samples.size(); ++i) {
        double sum = 0;
        for (const auto& stem : stems) sum += stem.samples[i];
        off += std::fabs(sum - mix.samples[i]) > (double(stems.size()) + 1) / 2 * lsb + 1e-9;
    }
    EXPECT_EQ(off, 0u);

    // Stems are outputs too: one that exists is kept without --force, and
    // nothing is written.
    fs::remove(dir / "mix.flac");
    auto again = render(args);
    EXPECT_FALSE(again.exitedWith(0));
    EXPECT_NE(again.err.find("01-i01-Lead_Saw.flac exists (use --force"), std::string::npos) << again.err;
    EXPECT_FALSE(fs::exists(dir / "mix.flac"));
    // ...and never the sound's file, even with --force.
    auto intoMix = render({"-q", "--force", "--stems", (dir / "stems").string(), "-o",
                           (dir / "stems" / "02-i02-bass.flac").string(), mod.string()});
    EXPECT_FALSE(intoMix.exitedWith(0));
    EXPECT_NE(intoMix.err.find("would go into the file of the sound"), std::string::npos) << intoMix.err;
    // A channel that --solo asks for and that names no instrument has no
    // stem, and says so.
    auto bare = render({"-q", "--solo", "2-3", "--stems", (dir / "bare").string(), "-o", (dir / "bare.wav").string(),
                        mod.string()});
    ASSERT_TRUE(bare.exitedWith(0)) << bare.err;
    EXPECT_EQ(bare.err, "muzak-render: --stems: no stem for channel 3, which names no instrument\n");
    EXPECT_TRUE(fs::exists(dir / "bare" / "02-i02-bass.wav"));
}

// The gain acts before the card's soft limit: below the knee a factor, above
// it bent as the limit bends the card's own mix.
TEST_F(Render, GainScalesBeforeTheSoftLimit) {
    fs::path mod = module(song({sineCycles(60, 30, true)}, {{0, {0, s3m::noteByte(4, 0), 1}}}));
    const test::Sound plain = sound(mod, {"--seconds", "0.3", "--no-fade"});
    float peak = 0;
    for (float v : plain.samples) peak = std::max(peak, std::fabs(v));
    ASSERT_GT(peak, 0.15f);
    ASSERT_LT(peak, 0.24f);
    auto softLimit = [](double x) {  // knee 0.5, then tanh towards full scale
        double a = std::fabs(x), bent = a <= 0.5 ? a : 0.5 + 0.5 * std::tanh((a - 0.5) / 0.5);
        return x < 0 ? -bent : bent;
    };
    for (auto [db, factor] : {std::pair{"-6.0206", 0.5}, std::pair{"6.0206", 2.0}, std::pair{"12", 3.981}}) {
        const test::Sound loud = sound(mod, {"--gain", db, "--seconds", "0.3", "--no-fade"});
        ASSERT_EQ(loud.frames(), plain.frames()) << db;
        std::size_t off = 0;
        for (std::size_t i = 0; i < plain.samples.size(); ++i)
            off += std::fabs(loud.samples[i] - softLimit(factor * plain.samples[i])) > (factor + 1) / 65536 + 1e-4;
        EXPECT_EQ(off, 0u) << db;
    }
}

// A list naming channels that no mix hears says so in one line, and the
// render goes on.
TEST_F(Render, ChannelListsSayWhatNoMixHears) {
    fs::path mod = module(shortSong());  // plays channels 1 to 8
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    for (const auto& [args, says] : {
             Case{{"--solo", "1-8"}, ""},
             Case{{"--solo", "2,9"}, "muzak-render: --solo 2,9: the module does not play channel 9\n"},
             Case{{"--mute", "16-17"}, "muzak-render: --mute 16-17: channels 16-17 have no voice (the card plays 15)\n"},
             Case{{"--solo", "12,14-15,20"},
                  "muzak-render: --solo 12,14-15,20: the module does not play channels 12, 14-15; channel 20 has no "
                  "voice (the card plays 15)\n"},
         }) {
        auto all = args;
        all.insert(all.end(), {"-q", "--force", "--seconds", "0.1", "-o", (dir / "out.wav").string(), mod.string()});
        auto r = render(all);
        EXPECT_TRUE(r.exitedWith(0)) << r.err;
        EXPECT_EQ(r.err, says);
    }
}
