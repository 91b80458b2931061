// The song's feed to a sound device (tools/play/sound_feed.h), which
// muzak-play's device and the page's worklet both take their buffers from:
// buffers of any size add up to a straight play of the song, as
// muzak-render plays it, then the fade; a stop fades after what the song
// has played so far; a move drops what it had played ahead.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/host/playback.h"
#include "support/play_fixture.h"
#include "tools/play/sound_feed.h"

namespace {

struct Collect : host::FrameSink {
    std::vector<float> samples;
    void put(const float* frames, std::size_t count) override {
        samples.insert(samples.end(), frames, frames + 2 * count);
    }
};

const std::vector<uint8_t>& song() {
    static const std::vector<uint8_t> bytes = test::shortSong().build();
    return bytes;
}

// A straight play: the music up to `end` in stretches cut only by the
// timer's interrupts, and from frame `stopFrame` on (where there is one) up
// to the interrupt after it; then the fade.
std::vector<float> straightPlay(const host::MusicEnd& end, bool fade, uint64_t stopFrame = UINT64_MAX) {
    host::Playback s;
    EXPECT_TRUE(s.load(host::sourceOf(song())));
    s.start();
    Collect out;
    while (!s.musicEnded(end) && s.frames() < stopFrame)
        s.advance(std::size_t(std::min<uint64_t>(end.frames - s.frames(), 8192)), &out);
    s.flush();
    if (fade) s.stop(&out);
    return out.samples;
}

// Buffers of `sizes` in turn, until the feed is over (or `stopAfter`
// buffers, where it is asked to stop).
std::vector<float> fed(const play::Plan& plan, const std::vector<std::size_t>& sizes, std::size_t stopAfter = SIZE_MAX,
                       uint64_t* stoppedAt = nullptr) {
    host::Playback s;
    EXPECT_TRUE(s.load(host::sourceOf(song())));
    s.start();
    play::SoundFeed feed(s, plan, {3, 2});
    std::vector<float> heard, buffer;
    for (std::size_t i = 0; !feed.over() && i < 100000; ++i) {
        if (i == stopAfter) {
            *stoppedAt = feed.heardFrames();
            feed.stop();
        }
        buffer.assign(2 * sizes[i % sizes.size()], 1.0f);
        const std::size_t given = feed.fill(buffer.data(), sizes[i % sizes.size()]);
        for (std::size_t k = 2 * given; k < buffer.size(); ++k) EXPECT_EQ(buffer[k], 0.0f) << "silence after the sound";
        heard.insert(heard.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(2 * given));
    }
    EXPECT_TRUE(feed.over());
    return heard;
}

struct FeedCase {
    const char* name;
    play::Plan plan;
    std::vector<std::size_t> sizes;
    host::MusicEnd straightEnd;  // where the music ends
};

class Feed : public ::testing::TestWithParam<FeedCase> {};

TEST_P(Feed, BuffersOfAnySizeAreAStraightPlayThenTheFade) {
    const FeedCase& c = GetParam();
    EXPECT_EQ(fed(c.plan, c.sizes), straightPlay(c.straightEnd, c.plan.fade));
}

const uint64_t midRow = uint64_t(std::llround(0.437 * test::cardRate));

INSTANTIATE_TEST_SUITE_P(
    Ends, Feed,
    ::testing::Values(
        FeedCase{"OnePassInOddBuffers", {{1, UINT64_MAX}, true}, {1, 127, 128, 4099}, {1, UINT64_MAX}},
        FeedCase{"TwoPassesInTheWorkletsBlocks", {{2, UINT64_MAX}, true}, {128}, {2, UINT64_MAX}},
        FeedCase{"SecondsMidRowWithoutTheFade", {{0, midRow}, false}, {333, 1}, {0, midRow}},
        // Not looping, a plan without an end ends with the pass under way.
        FeedCase{"NoEndOfItsOwnPlaysOnePass", {{0, UINT64_MAX}, true}, {4096}, {1, UINT64_MAX}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Feed, AStopFadesAfterWhatTheSongHasPlayedSoFar) {
    uint64_t stoppedAt = 0;
    const std::vector<float> heard = fed({{1, UINT64_MAX}, true}, {128}, 40, &stoppedAt);
    EXPECT_EQ(stoppedAt, 40u * 128);
    EXPECT_EQ(heard, straightPlay({1, UINT64_MAX}, true, stoppedAt));
}

TEST(Feed, AMoveDropsWhatWasPlayedAheadAndPlaysOnFromThere) {
    host::Playback s;
    ASSERT_TRUE(s.load(host::sourceOf(song())));
    s.start();
    play::SoundFeed feed(s, {{1, UINT64_MAX}, false}, {3, 2});
    std::vector<float> buffer(2 * 100);
    feed.fill(buffer.data(), 100);  // the song has played on to an interrupt past frame 100
    feed.seek(5000);
    EXPECT_EQ(feed.heardFrames(), 5000u);
    feed.fill(buffer.data(), 100);

    host::Playback straight;
    ASSERT_TRUE(straight.load(host::sourceOf(song())));
    straight.start();
    straight.seek(5000, {1, UINT64_MAX});
    Collect out;
    while (out.samples.size() < buffer.size()) straight.advance(8192, &out);
    out.samples.resize(buffer.size());
    EXPECT_EQ(buffer, out.samples);
}

}  // namespace
