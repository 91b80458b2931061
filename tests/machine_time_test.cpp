// The emulated PC's one timeline: the card's frames and the timer's
// interrupts. An interrupt falls between two frames, before the first frame
// that starts at or after the moment it is due, however the frames are
// asked for.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/host/machine.h"
#include "platform/host/playback.h"
#include "support/sequencer_harness.h"
#include "tools/s3m/module_builder.h"

namespace {

// The frames at which the player's handler ran (its end-of-interrupt write),
// rendering `total` frames in pieces of `piece`.
std::vector<uint64_t> interruptFrames(std::size_t piece, std::size_t total) {
    seq::resetSong();
    seq::placePattern(0, seq::packPattern({}));
    seq::setOrders({0});
    seq::startSong();
    host::Machine& m = host::Machine::instance();
    m.trace().clear();
    std::vector<float> out(2 * piece);
    for (std::size_t done = 0; done < total; done += piece) m.render(out.data(), std::min(piece, total - done));
    std::vector<uint64_t> frames;
    for (const auto& e : m.trace())
        if (e.irq && e.kind == host::TraceEvent::Kind::Out && e.port == 0x20) frames.push_back(e.frame);
    return frames;
}

TEST(MachineTime, InterruptsFallAtTheFrameWhereTheyAreDue) {
    const std::size_t total = 41160 / 4;
    auto whole = interruptFrames(total, total);
    host::Machine& m = host::Machine::instance();
    ASSERT_EQ(m.pit().period(), 1491u);  // tempo 125
    ASSERT_EQ(m.card().activeVoices(), 15u);
    // Interrupt k is due at k x 1491 / 1,193,182 s and falls before the
    // first frame (of 15 / 617,400 s) that starts then or later: 51.43
    // frames apart.
    const std::vector<uint64_t> first = {52, 103, 155, 206, 258, 309, 361, 412, 463, 515, 566, 618};
    ASSERT_EQ(whole.size(), 200u);
    EXPECT_EQ(std::vector<uint64_t>(whole.begin(), whole.begin() + 12), first);
    EXPECT_EQ(whole.back(), 10287u);
    for (std::size_t piece : {1, 7, 51, 52, 1000}) EXPECT_EQ(interruptFrames(piece, total), whole) << piece;
}

// A looped wave and two short one-shots struck on three channels, the
// one-shots on alternate rows: voices that stop in the middle of the card's
// runs and then stand on the first point of the next sample, beside voices
// that play on.
std::vector<uint8_t> loopAndOneShots() {
    s3m::ModuleBuilder m;
    s3m::Sample click, blip, wave;
    for (int i = 0; i < 144; ++i) click.data.push_back(uint8_t(128 + 100 - i / 2));
    for (int i = 0; i < 96; ++i) blip.data.push_back(uint8_t(128 + (i % 6 < 3 ? 60 : -30)));
    for (int i = 0; i < 304; ++i) wave.data.push_back(uint8_t(128 + (i % 38 < 19 ? 70 : -70)));
    wave.loopEnd = uint32_t(wave.data.size());
    m.samples = {click, blip, wave};
    s3m::Pattern p;
    for (int row = 0; row < 64; ++row) {
        p.rows[std::size_t(row)] = {{0, s3m::noteByte(4, row % 12), 3}};
        p.rows[std::size_t(row)].push_back({uint8_t(1 + row % 2), s3m::noteByte(5, row % 5), uint8_t(1 + row % 2)});
    }
    m.patterns = {p};
    m.orders = {0, 0xFF};
    return m.build();
}

struct Collect : host::FrameSink {
    std::vector<float> samples;
    void put(const float* frames, std::size_t count) override { samples.insert(samples.end(), frames, frames + 2 * count); }
};

// Frames that pass skipped move the voices as mixed frames do: mixing from
// any frame on gives the bytes of a play mixed from the start, from the
// first frame the card owed at the switch.
TEST(MachineTime, SkippedFramesLeaveTheCardAsMixedOnesDo) {
    const auto module = loopAndOneShots();
    const std::size_t total = 41160;
    std::vector<float> whole;
    {
        host::Playback song;
        ASSERT_TRUE(song.load(host::sourceOf(module)));
        song.start();
        Collect sink;
        while (song.frames() < total) song.advance(total - song.frames(), &sink);
        song.flush();
        whole = std::move(sink.samples);
    }
    ASSERT_EQ(whole.size(), 2 * total);
    for (std::size_t switchAt = 1; switchAt < total; switchAt += 97) {
        host::Playback song;
        ASSERT_TRUE(song.load(host::sourceOf(module)));
        song.start();
        host::Timeline& timeline = song.machine().timeline();
        timeline.setCardFrames(host::CardFrames::skipped);
        Collect sink;
        while (song.frames() < switchAt) song.advance(switchAt - song.frames(), &sink);
        EXPECT_TRUE(sink.samples.empty());
        const std::size_t first = std::size_t(song.frames() - timeline.owedFrames());
        timeline.setCardFrames(host::CardFrames::mixed);
        while (song.frames() < total) song.advance(total - song.frames(), &sink);
        song.flush();
        ASSERT_EQ(sink.samples.size(), 2 * (total - first)) << switchAt;
        EXPECT_EQ(0, std::memcmp(sink.samples.data(), whole.data() + 2 * first, sink.samples.size() * sizeof(float)))
            << "mixing from frame " << switchAt;
    }
}

// The handler's port writes may come back into the timeline while it moves
// time (they settle the card); moving time again from inside may not. Here
// a frame sink asks for frames while its own are being handed over.
TEST(MachineTimeDeathTest, MovingTimeFromInsideItsOwnMoveStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Greedy final : host::FrameSink {
        void put(const float*, std::size_t) override { host::Machine::instance().timeline().advance(1, nullptr); }
    };
    EXPECT_DEATH(
        {
            host::Machine& m = host::Machine::instance();
            m.reset();
            Greedy greedy;
            m.timeline().advance(100, &greedy);   // 100 frames owed to it
            m.timeline().advance(1, nullptr);     // handed over as the sink changes
        },
        "time moved again while it was moving");
}

}  // namespace
