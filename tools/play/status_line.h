// The player's line on the terminal: where the song is, the time played and
// the length, a bar, and what the keys have changed (paused, the gain,
// channels left out). It is fitted to the terminal's width: the fields least
// needed are left out first, so the line never wraps.
#pragma once

#include <cstdint>
#include <string>

namespace play {

struct Status {
    int order = -1;       // -1 before the first row
    unsigned orders = 0;  // entries of the order list
    int pattern = -1;     // -1 before the first row
    int row = 0;
    double seconds = 0;   // played, of `length`
    double length = 0;    // 0 while unknown
    unsigned pass = 0;    // shown from the second pass on when playing for ever
    bool paused = false;
    bool fading = false;
    double gainDb = 0;  // shown to a tenth of a dB where it is not 0
    uint32_t played = 0;         // the channels the module plays, bit c - 1 for channel c
    uint32_t heard = UINT32_MAX;  // the channels in the mix
    std::string prompt;           // a key sequence under way ("solo _")
};

// At most `columns` - 1 characters (the last column is left free, as a
// terminal may wrap there); 0: the whole line.
// "order 3/12  pattern 5  row 17  0:42 / 3:21  [#######.............]  paused  +2 dB  mute 2,5"
std::string statusLine(const Status& status, int columns = 0);

}  // namespace play
