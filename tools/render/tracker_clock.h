// The length of a pass as the tracker would time it, an estimate: the rows
// that play here, each of speed x (1 + its pattern delay) ticks of
// 2.5 / tempo s, where A sets the speed (A00 does nothing), T from 0x20 the
// tempo, SEx delays the row by x rows, and SBx plays the rows from the
// loop's start (SB0, or the pattern's first row) to its own x times more,
// as long again each time. The flow is this player's.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tools/render/packed_row.h"

namespace render {

class TrackerClock {
public:
    // The header's speed and tempo (below 3 the tempo plays as 125).
    TrackerClock(unsigned speed, unsigned tempo);
    // A row as the player read it, the first it read of a pattern where
    // `entersPattern`; entries on channels that are not played do nothing.
    void row(const std::vector<Cell>& cells, const std::array<uint8_t, 32>& channelSettings, bool entersPattern);
    double seconds() const { return seconds_; }

private:
    unsigned speed_, tempo_;
    double seconds_ = 0;
    double loopSeconds_ = 0;  // from the pattern loop's start to this row
};

}  // namespace render
