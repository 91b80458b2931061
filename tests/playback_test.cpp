// host::Playback, the one way the host programs play a module: what advance
// promises its callers, the two ways to load, the fade, and starting
// anywhere in the song.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/host/playback.h"
#include "support/loader_harness.h"
#include "tools/s3m/module_builder.h"
#include "support/trace_helpers.h"

namespace {

// A looped wave struck on two channels on every row: the fade, which
// scales the volumes that notes set, reaches each row.
std::vector<uint8_t> twoNotes() {
    s3m::ModuleBuilder m;
    s3m::Sample wave;
    for (int i = 0; i < 400; ++i) wave.data.push_back(uint8_t(128 + (i % 40 < 20 ? 90 : -90)));
    wave.loopEnd = uint32_t(wave.data.size());
    m.samples = {wave};
    s3m::Pattern p;
    for (auto& row : p.rows) row = {{0, s3m::noteByte(4, 0), 1}, {1, s3m::noteByte(4, 7), 1}};
    m.patterns = {p};
    m.orders = {0, 0xFF};
    return m.build();
}

struct Collect : host::FrameSink {
    std::vector<float> samples;
    void put(const float* frames, std::size_t count) override {
        samples.insert(samples.end(), frames, frames + 2 * count);
    }
    std::size_t frames() const { return samples.size() / 2; }
};

double rms(const std::vector<float>& s, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(to - from));
}

TEST(Playback, AdvanceStopsAfterEachInterruptAndNeverPassesItsCount) {
    const auto module = twoNotes();
    host::Playback song;
    ASSERT_TRUE(song.load(host::sourceOf(module)));
    song.start();
    Collect sink;
    auto& machine = song.machine();
    // At tempo 125 the timer runs at 1,193,182 / 1491 Hz: 51.4 frames of
    // the 41,160 Hz card between two interrupts.
    song.advance(SIZE_MAX, &sink);
    for (int i = 0; i < 200; ++i) {
        uint64_t before = machine.cpu().timerInterrupts();
        std::size_t passed = song.advance(SIZE_MAX, &sink);
        EXPECT_TRUE(passed == 51 || passed == 52) << passed;
        EXPECT_EQ(machine.cpu().timerInterrupts(), before + 1);
    }
    for (std::size_t limit : {1, 7, 30}) {
        for (int i = 0; i < 50; ++i) {
            uint64_t before = machine.cpu().timerInterrupts();
            std::size_t passed = song.advance(limit, &sink);
            EXPECT_LE(passed, limit);
            EXPECT_LE(machine.cpu().timerInterrupts(), before + 1);
        }
    }
    song.flush();
    EXPECT_EQ(sink.frames(), song.frames());
    EXPECT_GT(rms(sink.samples, sink.samples.size() / 2, sink.samples.size()), 0.01);
}

TEST(Playback, LoadsAFileAsItLoadsTheSameBytesFromASource) {
    const auto module = twoNotes();
    test::ModuleFile file(module);
    auto portsOfLoad = [](auto load) {
        test::Lines ports;
        host::Playback song({[&](const host::TraceEvent& e) {
            if (e.kind != host::TraceEvent::Kind::Dos) ports.push_back(host::formatEvent(e));
        }});
        EXPECT_TRUE(load(song));
        return ports;
    };
    test::Lines fromFile = portsOfLoad([&](host::Playback& s) { return s.load(file.path(), nullptr); });
    std::vector<uint8_t> card = test::cardBytes(0, 1024);
    test::Lines fromSource = portsOfLoad([&](host::Playback& s) { return s.load(host::sourceOf(module)); });
    EXPECT_GT(fromFile.size(), 5u * 400);
    EXPECT_EQ(fromFile, fromSource);
    EXPECT_EQ(test::cardBytes(0, 1024), card);
}

TEST(Playback, RefusesAFileThatDosCannotOpen) {
    host::Playback song;
    std::string error;
    EXPECT_FALSE(song.load("/nonexistent/muzak.pcx", &error));
    EXPECT_NE(error.find("/nonexistent/muzak.pcx"), std::string::npos) << error;
}

TEST(Playback, StopFadesIntoTheSinkAndLeavesTheCardSilent) {
    const auto module = twoNotes();
    host::Playback song;
    ASSERT_TRUE(song.load(host::sourceOf(module)));
    song.start();
    while (song.frames() < 41160) song.advance(SIZE_MAX, nullptr);
    Collect fade;
    uint64_t before = song.frames();
    song.stop(&fade);
    // 64 retraces of a 70 Hz display: 64 x 588 frames, give or take one refresh.
    EXPECT_NEAR(double(fade.frames()), 64 * 588.0, 600);
    EXPECT_EQ(fade.frames(), song.frames() - before);
    std::size_t eighth = fade.samples.size() / 8;
    EXPECT_LT(rms(fade.samples, fade.samples.size() - eighth, fade.samples.size()),
              rms(fade.samples, 0, eighth) / 4);
    Collect after;
    while (after.frames() < 2000) song.advance(2000, &after);
    song.flush();
    EXPECT_EQ(rms(after.samples, 0, after.samples.size()), 0.0);
}

// ---- Starting anywhere ----------------------------------------------------

// Eleven rows of speed 2, reached through a break and two jumps, with the
// last jump back to the start: order 0 rows 0-3, then C02 into order 1 at
// row 2, rows 2-5, then B02 to order 2 rows 0-2, then B00. A long looped
// note on channel 1 sounds across rows; one-shots and a slide change the
// others.
std::vector<uint8_t> jumpingSong() {
    s3m::ModuleBuilder m;
    m.speed = 2;
    s3m::Sample wave;
    for (int i = 0; i < 600; ++i) wave.data.push_back(uint8_t(128 + (i % 60 < 30 ? i % 30 * 3 : -(i % 30) * 3)));
    wave.loopBegin = 100;
    wave.loopEnd = uint32_t(wave.data.size());
    s3m::Sample shot;
    for (int i = 0; i < 900; ++i) shot.data.push_back(uint8_t(128 + (i % 14 < 7 ? 70 : -70) * (900 - i) / 900));
    m.samples = {wave, shot};
    m.patterns.resize(3);
    auto& p0 = m.patterns[0].rows;
    p0[0] = {{0, s3m::noteByte(3, 0), 1}, {1, s3m::noteByte(5, 0), 2}};
    p0[1] = {{2, s3m::noteByte(4, 4), 2}};
    p0[3] = {{.channel = 3, .command = 3, .info = 2}};
    auto& p1 = m.patterns[1].rows;
    p1[2] = {{1, s3m::noteByte(5, 7), 2}};
    p1[4] = {{.channel = 0, .command = 4, .info = 0x04}};  // D04: the long note slides down
    p1[5] = {{.channel = 3, .command = 2, .info = 2}};
    auto& p2 = m.patterns[2].rows;
    p2[0] = {{2, s3m::noteByte(4, 9), 2}};
    p2[2] = {{.channel = 3, .command = 2, .info = 0}};
    m.orders = {0, 1, 2, 0xFF};
    return m.build();
}

constexpr int jumpingSongRows = 11;
constexpr int jumpingSongSpeed = 2;

// Interrupt k (from 1) of tempo 125 falls before the first 41,160 Hz frame
// that starts at or after k x 1491 / 1,193,182 s.
uint64_t interruptFrame(uint64_t k) { return (k * 1491 * 41160 + 1193181) / 1193182; }
// The n-th row played (from 0) is read on interrupt 1 + 16 x speed x n.
uint64_t rowReadFrame(int n) { return interruptFrame(1 + 16 * jumpingSongSpeed * uint64_t(n)); }

// From where the song stands: the music to the end of `passes` passes, then
// the fade.
std::vector<float> playToTheEnd(host::Playback& song, unsigned passes) {
    Collect sink;
    while (song.passes() < passes && !song.songEnded()) song.advance(SIZE_MAX, &sink);
    song.stop(&sink);
    return sink.samples;
}

// Seeks, forward and back on one playback, each followed by the rest of
// two passes and the fade: the very frames of the play from the start.
TEST(PlaybackSeek, LandsOnTheFramesOfAPlayFromTheStart) {
    const auto module = jumpingSong();
    host::Playback song;
    ASSERT_TRUE(song.load(host::sourceOf(module)));
    song.start();
    const std::vector<float> whole = playToTheEnd(song, 2);
    const uint64_t passFrames = rowReadFrame(jumpingSongRows) + 1;  // the next pass's first tick
    ASSERT_NEAR(double(whole.size() / 2), 2.0 * double(passFrames) + 64 * 588, 2 * 600);
    struct Case {
        const char* name;
        uint64_t frame;
    };
    const Case cases[] = {
        {"the second frame", 1},
        {"inside the first notes' ramp up", rowReadFrame(0) + 30},
        {"between two interrupts of a tick", rowReadFrame(1) + 800},
        {"on a row's read, after the break", rowReadFrame(4)},
        {"back before the break", rowReadFrame(3) + 5},
        {"one frame before an interrupt", interruptFrame(200) - 1},
        {"after the jump back, in the second pass", passFrames + rowReadFrame(5) + 333},
        {"the start", 0},
        {"in the fade", 2 * passFrames + 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool inMusic = c.frame < 2 * passFrames;
        EXPECT_EQ(song.seek(c.frame, {.passes = 2}), inMusic);
        if (!inMusic) continue;  // the fade: below
        EXPECT_EQ(song.frames(), c.frame);
        const std::vector<float> rest = playToTheEnd(song, 2);
        ASSERT_EQ(rest.size(), whole.size() - 2 * c.frame);
        EXPECT_TRUE(std::equal(rest.begin(), rest.end(), whole.begin() + std::ptrdiff_t(2 * c.frame)));
    }
}

// A long play keeps the machine's state every 10 s, whether heard or
// passed unheard; seeks across those states and back over them play on
// from the nearest one and land on the very frames of the play from the
// start, the passes counted alike.
TEST(PlaybackSeek, KeptStatesLandOnTheFramesOfAPlayFromTheStart) {
    const auto module = jumpingSong();
    constexpr unsigned passes = 100;  // 45 s
    host::Playback heard;
    ASSERT_TRUE(heard.load(host::sourceOf(module)));
    heard.start();
    const std::vector<float> whole = playToTheEnd(heard, passes);
    const uint64_t second = 41160;
    ASSERT_GT(whole.size() / 2, 44 * second);
    const std::vector<uint64_t> kept = heard.keptFrames();
    ASSERT_EQ(kept.size(), 4u);

    host::Playback unheard;  // its states kept while a seek passes them
    ASSERT_TRUE(unheard.load(host::sourceOf(module)));
    unheard.start();
    ASSERT_TRUE(unheard.seek(42 * second, {.passes = passes}));
    EXPECT_EQ(unheard.keptFrames(), kept);

    host::Playback::Options keepingNone;
    keepingNone.keepStates = false;
    host::Playback bare(keepingNone);  // every seek back from the start
    ASSERT_TRUE(bare.load(host::sourceOf(module)));
    bare.start();
    ASSERT_TRUE(bare.seek(42 * second, {.passes = passes}));
    EXPECT_TRUE(bare.keptFrames().empty());

    // Just past a kept state, the voices as it kept them still sound.
    const uint64_t targets[] = {25 * second + 123, kept[0] + 1, 12 * second + 7, kept[2], 35 * second,
                                kept[1] + 3,       3 * second,  41 * second + 999};
    for (host::Playback* song : {&heard, &unheard, &bare})
        for (uint64_t frame : targets) {
            SCOPED_TRACE(std::to_string(frame) + (song == &heard     ? " after a heard play"
                                                  : song == &unheard ? " after a seek"
                                                                     : " keeping no states"));
            ASSERT_TRUE(song->seek(frame, {.passes = passes}));
            EXPECT_EQ(song->frames(), frame);
            const std::vector<float> rest = playToTheEnd(*song, passes);
            ASSERT_EQ(rest.size(), whole.size() - 2 * frame);
            EXPECT_TRUE(std::equal(rest.begin(), rest.end(), whole.begin() + std::ptrdiff_t(2 * frame)));
        }
}

// Two rows at tempo 20, whose ticks are longer than a render's longest
// run, so that what is owed reaches a render between two of its
// interrupts; then a note and a tempo of 190, which shortens the timer's
// period, and a note ramping down on a looped wave.
std::vector<uint8_t> tempoSong() {
    s3m::ModuleBuilder m;
    m.speed = 3;
    m.tempo = 20;
    s3m::Sample wave;
    for (int i = 0; i < 500; ++i) wave.data.push_back(uint8_t(128 + (i % 50 < 25 ? 80 : -80)));
    wave.loopEnd = uint32_t(wave.data.size());
    m.samples = {wave};
    m.patterns.resize(1);
    auto& rows = m.patterns[0].rows;
    rows[0] = {{0, s3m::noteByte(4, 0), 1}};
    rows[2] = {{1, s3m::noteByte(5, 2), 1}, {.channel = 2, .command = 20, .info = 190}};  // T190
    rows[4] = {{.channel = 0, .command = 4, .info = 0x30}};                               // D30
    m.orders = {0, 0xFF};
    return m.build();
}

// A seek leaves the machine as a play up to its frame leaves it: the
// timer's periods and interrupts counted alike, the handler's count of
// them within the tick, the interrupt controller, and the frames from there
// on, mixed within the same run of the card's. Frames inside a tick's run of
// interrupts that only count down, on an interrupt, in a slow tick, after
// the tempo change.
TEST(PlaybackSeek, LeavesTheMachineAsAPlayToItsFrameLeavesIt) {
    struct Case {
        const char* name;
        std::vector<uint8_t> module;
        uint64_t frame;
    };
    const Case cases[] = {
        {"between two interrupts of a tick", jumpingSong(), rowReadFrame(2) + 400},
        {"on an interrupt", jumpingSong(), interruptFrame(77)},
        {"one frame after an interrupt", jumpingSong(), interruptFrame(301) + 1},
        {"in a slow tick", tempoSong(), 9000},
        {"late in a slow tick", tempoSong(), 21000},
        {"after the tempo change", tempoSong(), 40001},
    };
    constexpr std::size_t after = 20000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::Playback heard;
        ASSERT_TRUE(heard.load(host::sourceOf(c.module)));
        heard.start();
        Collect before;
        while (heard.frames() < c.frame) heard.advance(std::size_t(c.frame - heard.frames()), &before);
        const auto heardInterrupts = heard.machine().cpu().timerInterrupts();
        const auto heardExpiries = heard.machine().pit().expiries();
        const auto heardPic = heard.machine().pic().state();
        const uint8_t heardSubTick = playerData.subTick;
        const std::size_t heardOwed = heard.machine().timeline().owedFrames();  // the card's run under way
        Collect heardRest;
        while (heardRest.frames() < after) heard.advance(after, &heardRest);
        heard.flush();

        host::Playback unheard;
        ASSERT_TRUE(unheard.load(host::sourceOf(c.module)));
        unheard.start();
        ASSERT_TRUE(unheard.seek(c.frame, {}));
        EXPECT_EQ(unheard.frames(), c.frame);
        EXPECT_EQ(unheard.machine().cpu().timerInterrupts(), heardInterrupts);
        EXPECT_EQ(unheard.machine().pit().expiries(), heardExpiries);
        const auto pic = unheard.machine().pic().state();
        EXPECT_EQ(pic.requested, heardPic.requested);
        EXPECT_EQ(pic.inService, heardPic.inService);
        EXPECT_EQ(playerData.subTick, heardSubTick);
        EXPECT_EQ(unheard.machine().timeline().owedFrames(), heardOwed);
        Collect rest;
        while (rest.frames() < after) unheard.advance(after, &rest);
        unheard.flush();
        ASSERT_EQ(rest.samples.size(), heardRest.samples.size());
        EXPECT_TRUE(rest.samples == heardRest.samples);
    }
}

// Past the end of the music a seek stands at its end, where the fade begins.
TEST(PlaybackSeek, PastTheEndStandsWhereTheFadeBegins) {
    const auto module = jumpingSong();
    host::Playback song;
    ASSERT_TRUE(song.load(host::sourceOf(module)));
    song.start();
    EXPECT_FALSE(song.seek(UINT64_MAX, {.passes = 1}));
    EXPECT_EQ(song.passes(), 1u);
    EXPECT_EQ(song.frames(), song.firstPassFrames());
    EXPECT_FALSE(song.seek(100000, {.passes = 0, .frames = 50000}));
    EXPECT_EQ(song.frames(), 50000u);
}

// A row is found where the song first reads it: the order list's index as
// stored and the row, or the first row of the order that the song reads; a
// row the song never plays is not found.
TEST(PlaybackSeek, RowIsWhereTheSongFirstReadsIt) {
    const auto module = jumpingSong();
    host::Playback song;
    ASSERT_TRUE(song.load(host::sourceOf(module)));
    song.start();
    struct Case {
        int order, row;
        int played;  // rows played before it; -1: never
        int rowRead;
    };
    const Case cases[] = {{0, 3, 3, 3}, {2, 1, 9, 1},   {1, 2, 4, 2},   {0, 0, 0, 0},  {1, 5, 7, 5},
                          {1, -1, 4, 2}, {1, 0, -1, 0}, {0, 4, -1, 0}, {3, -1, -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "order " << c.order << " row " << c.row);
        EXPECT_EQ(song.seekRow(c.order, c.row, {.passes = 2}), c.played >= 0);
        if (c.played < 0) {
            EXPECT_EQ(song.passes(), 2u);
            continue;
        }
        EXPECT_EQ(song.frames(), rowReadFrame(c.played));
        host::SongPosition at = song.position();
        EXPECT_EQ(at.order, c.order);
        EXPECT_EQ(at.row, c.rowRead);
    }
}

}  // namespace
