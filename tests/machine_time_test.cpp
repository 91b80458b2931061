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
    // Interrupt k is due k timer periods after the timer was programmed;
    // frames of the 15-voice card last 15 / 617,400 s.
    const uint64_t period = m.pit().period();
    ASSERT_EQ(m.card().activeVoices(), 15u);
    std::vector<uint64_t> expected;
    for (uint64_t k = 1;; ++k) {
        uint64_t units = k * period * 617400, frameUnits = uint64_t(emu::Pit::inputHz) * 15;
        uint64_t frame = (units + frameUnits - 1) / frameUnits;
        if (frame >= total) break;
        expected.push_back(frame);
    }
    EXPECT_EQ(whole, expected);
    for (std::size_t piece : {1, 7, 51, 52, 1000}) EXPECT_EQ(interruptFrames(piece, total), expected) << piece;
}

}  // namespace
