// The player's status line: the file among several, where the song is, the
// time played and the length, a bar, and what the keys have changed (paused,
// looping, the gain, channels left out, a word about the last key). It is
// fitted to the width it is given: the fields least needed are left out
// first, so the line never wraps. Plain text for any front end.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace play {

struct Status {
    int order = -1;       // -1 before the first row
    unsigned orders = 0;  // the positions of the order list that the song plays through
    int pattern = -1;     // -1 before the first row
    int row = 0;
    double seconds = 0;   // played, of `length`
    double length = 0;    // 0 while unknown
    unsigned pass = 0;    // shown from the second pass on when playing for ever
    bool paused = false;
    bool fading = false;
    bool looping = false;
    double gainDb = 0;  // shown to a tenth of a dB where it is not 0
    uint32_t played = 0;         // the channels the module plays, bit c - 1 for channel c
    uint32_t heard = UINT32_MAX;  // the channels in the mix
    std::string prompt;           // a key sequence under way ("solo _")
    std::string note;             // about the last key ("c33 names no channel ...")
    int file = 0;                 // of `files`, from 1, shown where there are several
    int files = 1;
    std::string fileName;
};

// The positions of an order list (as stored) that a song plays through,
// which the status line counts the orders by: up to its first end marker
// (0xFF), skip markers among them; all 256 of the player's table where it
// has none, as the song then plays on past the stored ones.
unsigned orderPositions(std::span<const uint8_t> orders);

// At most `columns` - 1 characters (the last column is left free, as a
// terminal may wrap there); 0: the whole line.
// "order 3/12  pattern 5  row 17  0:42 / 3:21  [#######.............]  paused  +2 dB  mute 2,5",
// after "2/3 song.s3m  " where several files play.
std::string statusLine(const Status& status, int columns = 0);

}  // namespace play
