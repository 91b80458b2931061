// MUZAK.COM on DOSBox: the real program, its DOS platform and the same
// system code, run headless on an emulated PC with a GF1 card at 0x220. One
// session runs the launcher with a module and the record child, the child
// directly, and the launcher in a folder without a module; SDL's disk audio
// driver captures what the card plays.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "support/loudness.h"
#include "tools/s3m/module_builder.h"
#include "support/process.h"
#include "support/real_modules.h"

namespace fs = std::filesystem;

namespace {

const fs::path muzakCom = fs::path(MUZAK_BIN_DIR) / "MUZAK.COM";
const fs::path recordChild = fs::path(MUZAK_TEST_BIN_DIR) / "RECCHILD.COM";
const fs::path muzakRender = fs::path(MUZAK_BIN_DIR) / "muzak-render";
const fs::path dosbox = "/usr/bin/dosbox";

constexpr int mixerRate = 44100;
constexpr int mixerBlock = 1024;
// SDL 1.2's disk driver sleeps this long after each block; one block's
// duration, rounded down, keeps the capture at the mixer's own pace.
constexpr int diskAudioDelayMs = 1000 * mixerBlock / mixerRate;

constexpr double windowSeconds = 0.05;
constexpr int windowFrames = int(mixerRate * windowSeconds);
// The record child's register check (about 0.65 s at 20,000 cycles per
// millisecond), then its 280 retraces at 70 Hz.
constexpr double childSeconds = 4.65;
constexpr double fadeSeconds = 64 / 70.0;
// Lowest acceptable correlation of the capture's and the host render's
// loudness envelopes. Measured with DOSBox 0.74-3 and the disk capture:
// 0.98 for the test module, 0.90 to 0.92 for the real one.
constexpr double envelopeCorrelationMin = 0.9;
constexpr double realModuleCorrelationMin = 0.8;

const char* const commandLine = "foo.txt c:bar.dat /x  y";

// Rows of 3 ticks (60 ms at tempo 125): a note on every row in the left
// channel and on every third in the right, at volumes that vary from row to
// row, so the loudness has a shape to compare and the fade reaches the
// voices within a row.
s3m::ModuleBuilder testModule() {
    s3m::ModuleBuilder m;
    m.title = "dosbox";
    m.speed = 3;
    m.tempo = 125;
    s3m::Sample tone;
    for (int i = 0; i < 1600; ++i) {
        int amplitude = 120 * (1600 - i) / 1600;
        int phase = i % 16;
        int triangle = phase < 8 ? phase * 2 - 7 : 23 - phase * 2;  // -7..9
        tone.data.push_back(uint8_t(128 + triangle * amplitude / 9));
    }
    m.samples.push_back(tone);
    uint32_t seed = 12345;
    auto nextVolume = [&seed] {
        seed = seed * 1103515245 + 12345;
        return uint8_t(4 + (seed >> 16) % 61);
    };
    const int scale[] = {0, 2, 4, 5, 7, 9, 11, 7};
    for (int p = 0; p < 2; ++p) {
        s3m::Pattern pattern;
        for (int row = 0; row < 64; ++row) {
            pattern.rows[size_t(row)].push_back(
                {.channel = 0, .note = s3m::noteByte(4, scale[(row + p) % 8]), .instrument = 1,
                 .volume = nextVolume()});
            if (row % 3 == 0)
                pattern.rows[size_t(row)].push_back(
                    {.channel = 1, .note = s3m::noteByte(3, scale[row % 5]), .instrument = 1,
                     .volume = nextVolume()});
        }
        m.patterns.push_back(pattern);
    }
    m.orders = {0, 1, 0, 1};
    return m;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// DOSBox writes the names that DOS programs create in upper case.
fs::path findFile(const fs::path& dir, std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), ::toupper);
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string n = entry.path().filename().string();
        std::transform(n.begin(), n.end(), n.begin(), ::toupper);
        if (n == name) return entry.path();
    }
    return {};
}

std::string readDosFile(const fs::path& dir, const std::string& name) {
    fs::path path = findFile(dir, name);
    return path.empty() ? std::string() : readFile(path);
}

// What the child saw: the command tail, both FCBs, the environment, what
// interrupts did to its registers (the child's interruptCheck), the
// interrupt-8 vector, how far the BIOS clock went during its wait, and
// where its memory lies.
struct Record {
    std::string tail;  // the bytes after the length byte, up to the carriage return
    std::string firstFcb, secondFcb, environment;
    int interruptDamage = -1;  // bits: EAX..EBP, DS, ES, FS, GS, stack, direction flag
    uint32_t timerVector = 0;  // segment << 16 | offset
    int biosTicks = -1;
    // Segments: its PSP, the paragraph after its block, its environment.
    uint16_t psp = 0, memoryTop = 0, environmentSegment = 0;
    int paragraphs() const { return memoryTop - psp; }
};

uint16_t word(const std::string& bytes, size_t at) {
    return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
}

// The launcher runs from the PSP that the child run directly gets (both are
// started alike from the same batch file). With the launcher's block at 64 KB,
// DOS puts the launched child's environment right above it, behind the
// block's arena header, and the child's own block reaches as high as the
// direct child's.
void expectChildHasTheMemoryA64KBlockLeaves(const Record& launched, const Record& direct) {
    EXPECT_EQ(launched.environmentSegment, direct.psp + 0x1000 + 1);
    EXPECT_EQ(launched.memoryTop, direct.memoryTop);
    EXPECT_GT(launched.paragraphs(), 0x1000);
}

Record parseRecord(const std::string& bytes) {
    Record r;
    if (bytes.size() < 174) return r;
    size_t length = uint8_t(bytes[0]);
    r.tail = bytes.substr(1, std::min<size_t>(length + 1, 127));
    r.firstFcb = bytes.substr(128, 16);
    r.secondFcb = bytes.substr(144, 16);
    r.interruptDamage = word(bytes, 160);
    r.timerVector = uint32_t(word(bytes, 164)) << 16 | word(bytes, 162);
    r.biosTicks = word(bytes, 166);
    r.psp = word(bytes, 168);
    r.memoryTop = word(bytes, 170);
    r.environmentSegment = word(bytes, 172);
    r.environment = bytes.substr(174);
    return r;
}

struct Session {
    fs::path dir;
    test::ProcessResult dosbox;
    std::string launched, direct;        // the child's records
    bool childRanWithoutModule = true;
    std::string launcherLevel, directLevel, noModuleLevel;
    std::vector<int16_t> sound;          // interleaved stereo at mixerRate
};

const char* const runBat =
    "@echo off\r\n"
    "set MUZAKENV=kept\r\n"
    "MUZAK.COM %ARGS%\r\n"
    "if errorlevel 1 echo nonzero> launched.txt\r\n"
    "if not errorlevel 1 echo zero> launched.txt\r\n"
    "ren record.bin launched.bin\r\n"
    "CHILD.COM %ARGS%\r\n"
    "if errorlevel 7 if not errorlevel 8 echo seven> direct.txt\r\n"
    "ren record.bin direct.bin\r\n"
    "cd nomod\r\n"
    "MUZAK.COM %ARGS%\r\n"
    "if not errorlevel 1 echo zero> ..\\nomod.txt\r\n"
    "cd ..\r\n";

std::string config(const fs::path& drive, const std::string& machine) {
    return "[sdl]\noutput=surface\n"
           "[dosbox]\nmachine=" + machine + "\nmemsize=16\n"
           "[cpu]\ncore=normal\ncycles=fixed 20000\n"
           "[mixer]\nrate=" + std::to_string(mixerRate) + "\nblocksize=" +
           std::to_string(mixerBlock) + "\nprebuffer=20\n"
           "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
           "[sblaster]\nsbtype=none\n"
           "[midi]\nmpu401=none\n"
           "[gus]\ngus=true\ngusbase=220\ngusirq=5\ngusdma=3\ngusrate=" +
           std::to_string(mixerRate) + "\n"
           "[autoexec]\nmount c \"" + drive.string() + "\"\nc:\ncall run.bat\nexit\n";
}

Session runSession(const std::function<void(const fs::path&)>& writeModule,
                   const std::string& machine) {
    Session s;
    s.dir = test::makeTempDir("muzak-dosbox-");
    fs::path drive = s.dir / "c", home = s.dir / "home";
    fs::create_directories(drive / "nomod");
    fs::create_directories(home);
    fs::copy_file(muzakCom, drive / "MUZAK.COM");
    fs::copy_file(muzakCom, drive / "nomod" / "MUZAK.COM");
    fs::copy_file(recordChild, drive / "CHILD.COM");
    fs::copy_file(recordChild, drive / "main.pcx");
    fs::copy_file(recordChild, drive / "nomod" / "main.pcx");
    writeModule(drive / "muzak.pcx");
    std::string bat = runBat;
    for (size_t at; (at = bat.find("%ARGS%")) != std::string::npos;)
        bat.replace(at, 6, commandLine);
    writeFile(drive / "run.bat", bat);
    writeFile(s.dir / "dosbox.conf", config(drive, machine));

    fs::path capture = s.dir / "capture.raw";
    test::ProcessOptions options;
    options.cwd = s.dir;
    options.env = {"HOME=" + home.string(), "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=disk",
                   "SDL_DISKAUDIOFILE=" + capture.string(),
                   "SDL_DISKAUDIODELAY=" + std::to_string(diskAudioDelayMs)};
    s.dosbox = test::run("/usr/bin/timeout", {"timeout", "120", dosbox.string(), "-conf",
                                               (s.dir / "dosbox.conf").string()},
                         options);

    s.launched = readDosFile(drive, "launched.bin");
    s.direct = readDosFile(drive, "direct.bin");
    s.childRanWithoutModule = !findFile(drive / "nomod", "record.bin").empty();
    s.launcherLevel = readDosFile(drive, "launched.txt");
    s.directLevel = readDosFile(drive, "direct.txt");
    s.noModuleLevel = readDosFile(drive, "nomod.txt");
    std::string raw = readFile(capture);
    s.sound.resize(raw.size() / 2);
    std::memcpy(s.sound.data(), raw.data(), s.sound.size() * 2);
    return s;
}

class Dosbox : public ::testing::Test {
protected:
    void SetUp() override { run([](const fs::path& to) { testModule().write(to); }); }
    void run(const std::function<void(const fs::path&)>& writeModule,
             const std::string& machine = "svga_s3") {
        if (!fs::exists(dosbox)) GTEST_SKIP() << "dosbox is not installed";
        ASSERT_TRUE(fs::exists(muzakCom));
        ASSERT_TRUE(fs::exists(recordChild));
        session_ = runSession(writeModule, machine);
        ASSERT_TRUE(session_.dosbox.exitedWith(0)) << session_.dosbox.err;
    }
    void TearDown() override {
        if (!HasFailure() && !session_.dir.empty()) fs::remove_all(session_.dir);
    }
    Session session_;
};

TEST_F(Dosbox, LauncherRunsTheChildAsDosWouldAndExitsZero) {
    const Session& s = session_;
    // The child run directly shows what DOS itself hands a program.
    Record direct = parseRecord(s.direct), launched = parseRecord(s.launched);
    ASSERT_FALSE(direct.tail.empty()) << "the child did not run directly";
    ASSERT_FALSE(launched.tail.empty()) << "the launcher did not run the child";
    EXPECT_EQ(direct.tail, std::string(" ") + commandLine + "\r");
    EXPECT_EQ(launched.tail, direct.tail);
    EXPECT_EQ(direct.firstFcb.substr(1, 11), "FOO     TXT");
    EXPECT_EQ(direct.secondFcb.substr(0, 12), std::string("\x03" "BAR     DAT"));
    EXPECT_EQ(launched.firstFcb, direct.firstFcb);
    EXPECT_EQ(launched.secondFcb, direct.secondFcb);
    EXPECT_NE(launched.environment.find(std::string("MUZAKENV=kept\0", 14)), std::string::npos);
    EXPECT_EQ(launched.environment, direct.environment);
    expectChildHasTheMemoryA64KBlockLeaves(launched, direct);

    // Some 400 of the player's interrupts fell into the child's check loop
    // and left every register, the stack below its pointer and the
    // direction flag as they were.
    EXPECT_EQ(launched.interruptDamage, 0);

    // While the player holds the timer the BIOS clock stands still; after
    // the launcher it runs again at its own rate, about 18.2 ticks a second
    // over the child's wait of some four seconds.
    EXPECT_EQ(launched.biosTicks, 0);
    EXPECT_NEAR(direct.biosTicks, 4 * 18.2, 10);
    EXPECT_NE(launched.timerVector, direct.timerVector);

    // The child's own code 7 shows through ERRORLEVEL; the launcher's is 0.
    EXPECT_EQ(s.directLevel, "seven\r\n");
    EXPECT_EQ(s.launcherLevel, "zero\r\n");
    EXPECT_EQ(s.noModuleLevel, "zero\r\n");
    EXPECT_FALSE(s.childRanWithoutModule) << "without muzak.pcx the child must not run";
}

// The capture's loudness, 50 ms windows, in dB below its loudest window,
// and the stretch of it that holds the music.
struct Music {
    std::vector<double> envelope, db;
    int first = -1, last = -1;  // windows
    double seconds() const { return (last - first + 1) * windowSeconds; }
};

constexpr double musicDb = -50;  // a window louder than this holds music

Music findMusic(const std::vector<int16_t>& sound) {
    Music m;
    m.envelope = test::loudness(sound, 2, windowFrames);
    double peak = m.envelope.empty() ? 0 : *std::max_element(m.envelope.begin(), m.envelope.end());
    if (peak < 0.01) return m;
    m.db = test::toDb(m.envelope, peak);
    for (int w = 0; w < int(m.db.size()); ++w)
        if (m.db[size_t(w)] > musicDb) {
            if (m.first < 0) m.first = w;
            m.last = w;
        }
    return m;
}

double meanDb(const Music& m, double fromSeconds, double toSeconds) {
    int a = std::max(0, int(fromSeconds / windowSeconds));
    int b = std::min(int(m.db.size()), int(toSeconds / windowSeconds));
    if (b <= a) return 0;
    return std::accumulate(m.db.begin() + a, m.db.begin() + b, 0.0) / (b - a);
}

int windowsOf(double seconds) { return int(std::lround(seconds / windowSeconds)); }

TEST_F(Dosbox, CaptureHoldsTheMusicWhileTheChildRunsThenTheFadeThenSilence) {
    Music m = findMusic(session_.sound);
    ASSERT_GE(m.first, 0) << "the capture is silent";
    double start = m.first * windowSeconds, end = (m.last + 1) * windowSeconds;
    // DOSBox starts in about 0.6 s; the module loads in well under a second.
    EXPECT_LT(start, 3.0);
    // The child's four seconds, then the fade over 64 retraces; the disk
    // driver keeps durations within a few per cent.
    EXPECT_NEAR(m.seconds(), childSeconds + fadeSeconds, 0.5);

    // No gap while the child runs: a note starts on every row.
    int quiet = 0;
    for (int w = m.first; w < m.first + windowsOf(childSeconds) - 2; ++w)
        if (m.db[size_t(w)] < -30) ++quiet;
    EXPECT_EQ(quiet, 0) << "windows without music while the child runs";

    // The fade lowers each new note's volume; the volume bytes fall
    // steeply only at the low end, so most of the drop comes at the close
    // (measured here and in the host render: about 13 dB over the last
    // 0.2 s against the second before the fade).
    double before = meanDb(m, end - fadeSeconds - 1.0, end - fadeSeconds);
    double last = meanDb(m, end - 0.2, end);
    EXPECT_LT(last, before - 10) << "before the fade " << before << " dB, at its end " << last;

    // Then every voice is stopped: the directly run child's four seconds
    // are silent.
    int after = int(m.db.size()) - (m.last + 1);
    EXPECT_GE(after, windowsOf(3.0));
    for (int w = m.last + 1; w < int(m.db.size()); ++w)
        EXPECT_LT(m.envelope[size_t(w)], 1e-4) << "sound at " << w * windowSeconds << " s";
}

std::vector<int16_t> readSound(const fs::path& path, int* rate) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return {};
    std::vector<int16_t> frames(size_t(info.frames) * size_t(info.channels));
    sf_readf_short(file, frames.data(), info.frames);
    sf_close(file);
    *rate = info.samplerate;
    if (info.channels == 2) return frames;
    return {};
}

// The host render of the session's module for as long as the child ran
// there, then its fade, at the mixer's rate; its loudness envelope aligned
// onto the capture's.
void compareWithRender(const Session& session, const Music& m, test::Alignment* a) {
    double playSeconds = m.seconds() - fadeSeconds;
    fs::path module = session.dir / "c" / "muzak.pcx", rendered = session.dir / "render.wav";
    test::ProcessResult r = test::run(
        muzakRender, {muzakRender.string(), "-q", "--rate", std::to_string(mixerRate), "--seconds",
                      std::to_string(playSeconds), "-o", rendered.string(), module.string()});
    ASSERT_TRUE(r.exitedWith(0)) << r.err;
    int rate = 0;
    std::vector<int16_t> render = readSound(rendered, &rate);
    ASSERT_EQ(rate, mixerRate);
    std::vector<double> reference = test::loudness(render, 2, windowFrames);
    ASSERT_GT(reference.size(), size_t(windowsOf(2.0)));
    *a = test::align(reference, m.envelope, m.first - windowsOf(1.0), m.first + windowsOf(1.0),
                     0.05);
    std::printf("capture against render: correlation %.3f at %.2f s, time scale %.4f\n",
                a->correlation, a->offset * windowSeconds, a->scale);
    ::testing::Test::RecordProperty("envelope_correlation", std::to_string(a->correlation));
}

TEST_F(Dosbox, CaptureFollowsTheHostRenderOfTheSameModule) {
    if (!fs::exists(muzakRender)) GTEST_SKIP() << "muzak-render is not built";
    Music m = findMusic(session_.sound);
    ASSERT_GE(m.first, 0) << "the capture is silent";
    test::Alignment a;
    ASSERT_NO_FATAL_FAILURE(compareWithRender(session_, m, &a));
    EXPECT_GT(a.correlation, envelopeCorrelationMin);
}

// A machine with a monochrome adapter only: nothing answers the colour
// display's status port, whose retrace bit then reads 1 for ever, so the
// retrace that the fade waits for never comes. (DOSBox emulates the card
// only beside an EGA or VGA: here the card's ports lead nowhere, and the
// capture is silent.) The child's own waits give up after a fixed number of
// polls.
class DosboxWithoutColourDisplay : public Dosbox {
protected:
    void SetUp() override { run([](const fs::path& to) { testModule().write(to); }, "hercules"); }
};

TEST_F(DosboxWithoutColourDisplay, TheChildRunsTheLauncherEndsAndGivesTheTimerBack) {
    const Session& s = session_;
    Record launched = parseRecord(s.launched), direct = parseRecord(s.direct);
    ASSERT_FALSE(launched.tail.empty()) << "the launcher did not run the child";
    ASSERT_FALSE(direct.tail.empty()) << "the child did not run directly";
    EXPECT_EQ(launched.tail, direct.tail);
    EXPECT_EQ(launched.interruptDamage, 0);
    EXPECT_EQ(s.launcherLevel, "zero\r\n");
    // The player held the timer while the launched child ran; the child run
    // after the launcher finds the BIOS clock running again.
    EXPECT_EQ(launched.biosTicks, 0);
    EXPECT_GT(direct.biosTicks, 20);
    EXPECT_NE(launched.timerVector, direct.timerVector);
}

// Headers that point past the memory there is: the pattern block they claim
// would reach the top of conventional memory, so the grow of the launcher's
// block fails, and DOS then leaves the block as large as it could make it.
// The launcher takes it back to 64 KB: the child runs with the memory any
// module leaves it.
struct PastMemory {
    const char* name;
    std::function<void(s3m::ModuleBuilder&)> point;
};

void PrintTo(const PastMemory& c, std::ostream* out) { *out << c.name; }

class DosboxModulePastMemory : public Dosbox, public ::testing::WithParamInterface<PastMemory> {
protected:
    void SetUp() override {
        run([](const fs::path& to) {
            s3m::ModuleBuilder m = testModule();
            GetParam().point(m);
            m.write(to);
        });
    }
};

TEST_P(DosboxModulePastMemory, TheChildRunsWithItsCommandLineAndTheMemory) {
    const Session& s = session_;
    Record launched = parseRecord(s.launched), direct = parseRecord(s.direct);
    ASSERT_FALSE(launched.tail.empty()) << "the launcher did not run the child";
    ASSERT_FALSE(direct.tail.empty()) << "the child did not run directly";
    EXPECT_EQ(launched.tail, std::string(" ") + commandLine + "\r");
    EXPECT_EQ(launched.firstFcb, direct.firstFcb);
    EXPECT_EQ(launched.secondFcb, direct.secondFcb);
    expectChildHasTheMemoryA64KBlockLeaves(launched, direct);
    EXPECT_EQ(launched.biosTicks, 0) << "the music played while the child ran";
    EXPECT_EQ(s.launcherLevel, "zero\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Headers, DosboxModulePastMemory,
    ::testing::Values(
        PastMemory{"SamplesAt960K", [](s3m::ModuleBuilder& m) { m.samplePointerOverrides = {0xF000}; }},
        // With the sample stored before the patterns, the highest pattern
        // ends the pattern block.
        PastMemory{"LastPatternAtFFFF",
                   [](s3m::ModuleBuilder& m) {
                       m.samplePointerOverrides = {1};
                       m.patternPointerOverrides = {std::nullopt, 0xFFFF};
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// The module cut where its samples begin: on DOS as on the host, the card
// holds silence for what the file lacks (not the staging buffer's last
// bytes, which played as a loud offset at every note), and the child runs.
class DosboxCutModule : public Dosbox {
protected:
    void SetUp() override {
        run([](const fs::path& to) {
            s3m::ModuleBuilder m = testModule();
            std::vector<uint8_t> bytes = m.build();
            bytes.resize(m.layout().sampleOffsets[0]);
            writeFile(to, std::string(bytes.begin(), bytes.end()));
        });
    }
};

TEST_F(DosboxCutModule, PlaysSilenceForTheSamplesItLacks) {
    EXPECT_EQ(session_.launcherLevel, "zero\r\n");
    EXPECT_FALSE(parseRecord(session_.launched).tail.empty()) << "the child did not run";
    ASSERT_FALSE(session_.sound.empty());
    EXPECT_LT(findMusic(session_.sound).first, 0) << "the capture is not silent";
}

// A real module whose pattern block (0xB510 bytes) does not fit the 64 KB
// block: the loader grows the block through DOS and reads the block in two
// pieces across segments; 99 instruments, 122 KB of samples.
class DosboxRealModule : public Dosbox {
protected:
    void SetUp() override {
        for (const fs::path& p : test::realModules())
            if (p.filename() == "datajack.s3m") module_ = p;
        if (module_.empty()) GTEST_SKIP() << "the Debian packages could not be fetched";
        run([this](const fs::path& to) { fs::copy_file(module_, to); });
    }
    fs::path module_;
};

TEST_F(DosboxRealModule, PlaysWhileTheChildRunsAsTheHostRenderDoes) {
    EXPECT_EQ(session_.launcherLevel, "zero\r\n");
    EXPECT_FALSE(parseRecord(session_.launched).tail.empty()) << "the child did not run";
    Music m = findMusic(session_.sound);
    ASSERT_GE(m.first, 0) << "the capture is silent";
    EXPECT_LT(m.first * windowSeconds, 3.0);
    EXPECT_NEAR(m.seconds(), childSeconds + fadeSeconds, 0.5);
    if (!fs::exists(muzakRender)) GTEST_SKIP() << "muzak-render is not built";
    test::Alignment a;
    ASSERT_NO_FATAL_FAILURE(compareWithRender(session_, m, &a));
    EXPECT_GT(a.correlation, realModuleCorrelationMin);
}

}  // namespace
