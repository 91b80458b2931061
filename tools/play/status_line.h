// The player's line on the terminal: where the song is, the time played and
// the length, and a bar.
#pragma once

#include <string>

namespace play {

struct Status {
    int order;      // -1 before the first row
    unsigned orders;  // entries of the order list
    int pattern;    // -1 before the first row
    int row;
    double seconds;  // played, of `length`
    double length;   // 0 while unknown
    unsigned pass;   // shown from the second pass on when playing for ever
};

// "order 3/12  pattern 5  row 17  0:42 / 3:21  [#######.............]"
std::string statusLine(const Status& status);

// m:ss, minutes unbounded.
std::string minutesAndSeconds(double seconds);

}  // namespace play
