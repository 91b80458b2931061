// Sound output: the launcher's music through SDL's disk driver (the real
// output path writing a real file), the silent fallback without a device,
// sound files.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "audio/sound_file.h"
#include "audio/sound_formats.h"
#include "support/launcher_fixture.h"
#include "support/process.h"
#include "support/sound_reader.h"

namespace fs = std::filesystem;

namespace {

constexpr int cardRate = 41160;
constexpr double pi = 3.14159265358979323846;

test::ProcessResult runLauncher(const test::LauncherFolder& folder, std::vector<std::string> env) {
    auto options = folder.options({});
    options.env.insert(options.env.end(), env.begin(), env.end());  // later entries win
    std::string muzak = std::string(MUZAK_BIN_DIR) + "/muzak";
    return test::run(muzak, {muzak}, options);
}

// The child's standard error, as it recorded its open files ("2 <target>").
std::string childStderr(const test::LauncherFolder& folder) {
    for (const auto& f : folder.record().openFiles)
        if (f.rfind("2 ", 0) == 0) return f.substr(2);
    return "";
}

// While the child sleeps the music plays; when it returns, the fade, then
// silence. Nothing is printed, and the child writes to the launcher's own
// stderr, not to where the sound libraries' messages went.
TEST(LauncherSound, DiskDriverFileHoldsTheMusicThenTheFade) {
    test::LauncherFolder folder;
    folder.writeModule(test::demoModule());
    folder.installRecordingChild();
    fs::path raw = folder.path() / "sound.raw";
    auto r = runLauncher(folder, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw.string(), "CHILD_SLEEP_MS=2000"});
    ASSERT_TRUE(r.exitedWith(0));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(folder.childRan());
    EXPECT_EQ(childStderr(folder).find("/dev/null"), std::string::npos);

    auto s = test::readRawStereo(raw, cardRate);
    auto left = s.channel(0);
    std::size_t last = left.size();
    while (last > 0 && left[last - 1] == 0.0f) --last;
    double seconds = double(last) / cardRate;
    const double fade = 64 / 70.0;
    // The disk driver keeps real time: the child's 2 s, then the fade.
    EXPECT_NEAR(seconds, 2.0 + fade, 0.4);
    std::size_t fadeStart = last - std::size_t(fade * cardRate);
    double music = test::rms(left, cardRate / 5, fadeStart - cardRate / 5);
    EXPECT_GT(music, 0.01);
    // The music goes on at a lower level during the fade, and the voices
    // stop at its end.
    double fading = test::rms(left, fadeStart + cardRate / 2, last);
    EXPECT_GT(fading, 0.0);
    EXPECT_LT(fading, music);
    EXPECT_EQ(test::swing(left, last, left.size()), 0.0);
}

TEST(LauncherSound, WithoutADeviceItRunsSilentlyOnTheHostClock) {
    test::LauncherFolder folder;
    folder.writeModule(test::demoModule());
    folder.installRecordingChild();
    auto began = std::chrono::steady_clock::now();
    auto r = runLauncher(folder, {"SDL_AUDIODRIVER=nosuchdriver", "CHILD_SLEEP_MS=300"});
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    ASSERT_TRUE(r.exitedWith(0));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(folder.childRan());
    EXPECT_EQ(childStderr(folder).find("/dev/null"), std::string::npos);
    // The fade follows the display's 70 Hz on the host clock.
    EXPECT_GT(took, 0.3 + 0.8);
}

// ---- Files and conversion -------------------------------------------------

std::vector<float> sine(double hz, int rate, double seconds, float amplitude = 0.5f) {
    std::vector<float> out;
    for (int i = 0; i < int(seconds * rate); ++i) {
        float x = amplitude * float(std::sin(2 * pi * hz * i / rate));
        out.insert(out.end(), {x, -x});
    }
    return out;
}

TEST(SoundFile, FormatByExtensionAndTheFramesBack) {
    auto dir = test::makeTempDir("muzak-sound-");
    auto frames = sine(440, cardRate, 0.5);
    frames[0] = 3.0f;  // beyond full scale: saturates, no wrap
    struct Case {
        const char* name;
        audio::Depth depth;
        int format;
        double tolerance;  // per point
    };
    using audio::Depth;
    for (auto [name, depth, format, tolerance] :
         {Case{"a.wav", Depth::pcm16, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0 / 32767},
          Case{"a.WAV", Depth::pcm16, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0 / 32767},
          Case{"b.wav", Depth::pcm24, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1.0 / 8388607},
          Case{"c.wav", Depth::float32, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0},
          Case{"a.flac", Depth::pcm16, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1.0 / 32767},
          Case{"b.flac", Depth::pcm24, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1.0 / 8388607},
          Case{"a.ogg", Depth::pcm16, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.1}}) {
        audio::SoundFileWriter writer;
        std::string error;
        ASSERT_TRUE(writer.open((dir / name).string(), cardRate, &error, 0, true, depth)) << error;
        ASSERT_TRUE(writer.write(frames.data(), frames.size() / 2));
        ASSERT_TRUE(writer.close());
        auto s = test::readSound(dir / name);
        EXPECT_EQ(s.format, format) << name;
        EXPECT_EQ(s.rate, cardRate) << name;
        ASSERT_EQ(s.frames(), frames.size() / 2) << name;
        if (format != (SF_FORMAT_OGG | SF_FORMAT_VORBIS)) {
            EXPECT_NEAR(s.samples[0], 1.0, 0.001) << name;
            double worst = 0;
            for (std::size_t i = 2; i < frames.size(); ++i)
                worst = std::max(worst, double(std::fabs(s.samples[i] - frames[i])));
            EXPECT_LE(worst, tolerance) << name;
        }
        EXPECT_NEAR(test::frequencyOf(s.channel(0), 1000, s.frames(), cardRate), 440, 1) << name;
    }
    for (const char* bad : {"a.mp3", "noextension", "missing/dir/a.wav"}) {
        audio::SoundFileWriter writer;
        std::string error;
        EXPECT_FALSE(writer.open((dir / bad).string(), cardRate, &error)) << bad;
        EXPECT_NE(error.find(bad), std::string::npos) << error;
    }
    fs::remove_all(dir);
}

// A WAV file takes the space for the frames it expects before they come,
// and still ends where its data ends, when fewer or more come.
TEST(SoundFile, WavEndsWhereItsDataEndsWhateverItExpected) {
    auto dir = test::makeTempDir("muzak-sound-");
    auto frames = sine(440, cardRate, 0.5);
    const std::size_t count = frames.size() / 2;
    for (uint64_t expected : {uint64_t(20 * count), uint64_t(count / 3)}) {
        auto path = dir / "a.wav";
        audio::SoundFileWriter writer;
        std::string error;
        ASSERT_TRUE(writer.open(path.string(), cardRate, &error, expected)) << error;
        ASSERT_TRUE(writer.write(frames.data(), count));
        ASSERT_TRUE(writer.close());
        const uint64_t size = 44 + 4 * count;
        EXPECT_EQ(fs::file_size(path), size) << expected;
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_LT(uint64_t(st.st_blocks) * 512, size + 64 * 1024) << "space left taken past the end";
        auto s = test::readSound(path);
        ASSERT_EQ(s.frames(), count) << expected;
        EXPECT_NEAR(s.samples[2 * 100], frames[2 * 100], 1.0 / 32767) << expected;
    }
    fs::remove_all(dir);
}

}  // namespace
