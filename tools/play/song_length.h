// How long a play will be, found before it starts by playing the module
// once in virtual time, without sound.
#pragma once

#include <cstdint>
#include <filesystem>

namespace play {

struct SongLength {
    uint64_t firstPass = 0;  // frames of the first pass
    uint64_t laterPass = 0;  // frames of the second pass, which every later one repeats
    uint64_t cap = 0;        // where a pass that never ends is cut
    uint64_t songEnd = 0;    // where the order list runs out of patterns, if it does

    // The frames that `loops` passes play (0: for ever, no end unless the song's).
    uint64_t frames(unsigned loops) const;
};

// The first pass and, unless `firstOnly`, the second; a pass longer than
// `capSeconds` counts as ending there.
SongLength measureSong(const std::filesystem::path& module, bool firstOnly, double capSeconds);

}  // namespace play
