// The song played once more in virtual time without sound, to know before a
// play or a render how long it is: where its passes end and whether it
// ends. For --info it also keeps the rows of the first pass as the player
// read them, with the pattern block they were read from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/playback.h"

namespace render {

// A song that never comes back to a position it has played ends a pass here.
constexpr double longestPassSeconds = 3600;

struct ScanRequest {
    unsigned passes = 1;  // passes to play, each cut at longestPassSeconds
    bool keepRows = false;  // the first pass's rows and the pattern block
    // Where the scan stops whatever the song does, in timer interrupts (0:
    // nowhere): a bound on the cost for the fuzzer.
    uint64_t interruptLimit = 0;
    // With keepRows: the scan may stop once each of these channels (bit c
    // for channel c from 0) has named an instrument in the rows kept, which
    // is all that a plan of stems asks of it; its lengths are then those of
    // the part played.
    uint32_t untilNamed = 0;
};

// A row of the first pass as the row reader met it. Its bytes lie in the
// pattern block from `start`; the reader could not have read beyond `limit`
// (the block's end, or the end of the segment it reads in). A row with
// nothing to read (a pattern the module lacks, one stored outside the block)
// has start == limit.
struct PlayedRow {
    int order;        // the order list's position
    int pattern;      // the player's order list entry there
    int row;          // the player's row count in the pattern, 0..255
    uint64_t frame;   // the card frame at which the row begins
    uint32_t start, limit;
};

struct SongScan {
    double frameRate = 0;
    std::vector<uint64_t> passEnds;  // the frame at which each pass ended
    bool ended = false;              // the order list holds no pattern to go on with
    uint64_t endFrame = 0;           // where the scan stopped
    uint64_t passCap = 0;            // frames after which a pass counts as ended
    uint32_t firstPassRows = 0;
    unsigned activeVoices = 0;       // as the player set the card
    uint32_t patternBlockBytes = 0;  // as the loader placed it in memory

    // With keepRows: the first pass's rows in the order they played, the
    // pattern block's bytes as loaded, and where each pattern of the
    // player's table begins in it (-1: outside, so it plays as empty).
    std::vector<PlayedRow> rows;
    std::vector<uint8_t> patternBlock;
    std::vector<int64_t> patternStarts;

    // The music of `passes` passes in card frames, from the first two: the
    // passes after the first repeat the second, a pass that never ends lasts
    // passCap, and a song that ends stops them. 0 passes: for ever, which
    // ends only where the song does (0 if it does not).
    uint64_t musicFrames(unsigned passes) const;
    // The first pass, and the second, which every later one repeats.
    uint64_t firstPassFrames() const { return musicFrames(1); }
    uint64_t laterPassFrames() const { return musicFrames(2) - musicFrames(1); }
};

// False (with the reason) when the module cannot be loaded.
bool scanSong(const host::ModuleSource& module, const ScanRequest& request, SongScan* scan,
              std::string* error = nullptr);

}  // namespace render
