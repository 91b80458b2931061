// The emulated PC's one timeline: the card's frames and the timer's
// interrupts. An interrupt falls between two frames, before the first frame
// that starts at or after the moment it is due, however the frames are
// asked for.
#include <gtest/gtest.h>

#include <vector>

#include "platform/host/machine.h"
#include "support/sequencer_harness.h"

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

}  // namespace
