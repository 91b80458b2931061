// The song played through once more without sound, to know its length
// before the render: where its passes end, whether it ends, and the rows
// that its first pass plays.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/common/module_file.h"

namespace render {

// A song that never comes back to a position it has played ends a pass here.
constexpr double longestPassSeconds = 3600;

struct RowPlayed {
    int order;
    int row;
};

struct SongScan {
    double frameRate = 0;
    std::vector<uint64_t> passEnds;  // the frame at which each pass ended
    bool ended = false;              // the order list holds no pattern to go on with
    uint64_t endFrame = 0;           // where the scan stopped
    uint32_t firstPassRows = 0;
    std::vector<RowPlayed> rows;     // the first pass's rows, in order, when asked for
    unsigned activeVoices = 0;       // as the player set the card
    uint32_t patternBlockBytes = 0;  // as the loader placed it in memory

    // The music of `passes` passes in card frames, from the first two: the
    // passes after the first repeat the second. Capped at longestPassSeconds
    // a pass.
    uint64_t musicFrames(unsigned passes) const;
};

// Plays up to `passes` passes (each within longestPassSeconds).
SongScan scanSong(const tools::ModuleFile& module, unsigned passes, bool keepRows);

}  // namespace render
