// muzak-play's tests as a process on SDL's disk driver: a short song, the
// tool run in a fresh folder, what the device heard read back and held
// against muzak-render's file. Header only: its users link libsndfile.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "support/folder_test.h"
#include "support/process.h"
#include "support/sound_reader.h"
#include "tools/s3m/module_builder.h"

namespace test {

inline constexpr int cardRate = 41160;

inline s3m::Sample loopedSaw(int period) {
    s3m::Sample s;
    for (int i = 0; i < period * 16; ++i) s.data.push_back(uint8_t(48 + 160 * (i % period) / period));
    s.loopEnd = uint32_t(s.data.size());
    return s;
}

// Two channels, a note on each every fourth row, and a break on row 15 of
// channel 2 back to the start: a pass of 16 rows at speed 3, under a
// second. Either channel's notes may be left out; the break stays.
inline s3m::ModuleBuilder shortSong(bool firstNotes = true, bool secondNotes = true) {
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

class Play : public FolderTest {
protected:
    Play() : FolderTest("muzak-play-") {}
    // The disk driver at 1 ms a buffer: many times real time.
    ProcessOptions onDisk(const std::string& delayMs = "1") {
        return {dir,
                {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + (dir / "device.raw").string(),
                 "SDL_DISKAUDIODELAY=" + delayMs},
                false};
    }
    ProcessResult play(std::vector<std::string> args, const ProcessOptions& options) {
        args.insert(args.begin(), player());
        return run(args[0], args, options);
    }
    static std::string player() { return std::string(MUZAK_BIN_DIR) + "/muzak-play"; }
    Sound heard() { return readRawStereo(dir / "device.raw", cardRate); }
    Sound rendered(const std::filesystem::path& mod, std::vector<std::string> args) {
        std::filesystem::remove(dir / "render.wav");  // kept otherwise, without --force
        args.insert(args.begin(), std::string(MUZAK_BIN_DIR) + "/muzak-render");
        args.insert(args.end(), {"-q", "-o", (dir / "render.wav").string(), mod.string()});
        auto r = run(args[0], args, {dir, {}, false});
        EXPECT_TRUE(r.exitedWith(0)) << r.err;
        return readSound(dir / "render.wav");
    }
};

// The frame where the sound first grows loud: where the device's sound and
// a render's are lined up, as the device may play silence of its own while
// it starts.
inline std::size_t loudFrom(const Sound& s) {
    std::size_t i = 0;
    while (i < s.samples.size() && std::fabs(s.samples[i]) < 0.01f) ++i;
    return i / 2;
}

// Frame `d` of the device's float sound is frame `f` of the 16-bit file's,
// within its rounding.
inline bool sameFrame(const Sound& device, std::size_t d, const Sound& file, std::size_t f) {
    for (int c = 0; c < 2; ++c)
        if (std::fabs(device.at(d, c) * 32767.0 - file.at(f, c) * 32768.0) > 0.51) return false;
    return true;
}

// Frame for frame the 16-bit file's sound (within its rounding), then only
// silence while the device is closed, lined up where the two first grow
// loud.
inline void expectSameSound(const Sound& device, const Sound& file) {
    ASSERT_EQ(file.channels, 2);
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
inline std::size_t soundEnd(const Sound& s) {
    std::size_t end = s.frames();
    while (end > 0 && s.at(end - 1, 0) == 0 && s.at(end - 1, 1) == 0) --end;
    return end;
}

}  // namespace test
