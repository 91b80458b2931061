// host::Playback, the one way the host programs play a module: what advance
// promises its callers, the two ways to load, and the fade.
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

}  // namespace
