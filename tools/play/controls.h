// The player's key map: each key, or a short run of them for a channel
// beyond 9, becomes one command. Every front end asks this map, the
// terminal's (from the bytes it sends, key_decoder.h) and any other (from
// the keys it names, keyNamed), so the keys mean the same everywhere.
//
//   space        pause or resume
//   q, Esc       the fade, then the end
//   n, p         the next or the previous file
//   left, right  the start of the previous or next order
//   up, PgUp     10 seconds back;  down, PgDn  10 seconds on
//   j, k         1 second back, 1 second on
//   Home         the start of the song
//   l            loop the song, or no longer
//   1..9, 0      mute or unmute channel 1..10
//   c NN         mute or unmute channel NN, two digits from 01 to 32; c4 to c9
//                take one, as no channel number begins with those
//   s CHANNEL    hear only that channel (1..9, 0 or c NN); again: all
//   u            every channel heard again
//   +, -         output gain up or down 1 dB
//   m, r         the channel meters, the rows around the one playing
//   i            the module's facts
//   h, ?         the keys, a line at a time
// A run (after c or s) ends at a key that does not fit it, which then does
// what it does alone; Esc ends a run and does nothing else. Two digits that
// name no channel (c00, c33) end the run with a word for the status line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/play/key_decoder.h"

namespace play {

struct Action {
    enum Kind {
        pause, quit, nextFile, previousFile, previousOrder, nextOrder, back, forward, backSecond, forwardSecond,
        songStart, loop, toggleChannel, soloChannel, hearAll, gainUp, gainDown, meters, rows, info, help,
        noChannel,  // a run that names no channel: `channel` is what it named, 0 or 33..39
    };
    Kind kind;
    int channel = 0;  // 1..32, for toggleChannel and soloChannel
    bool operator==(const Action&) const = default;
};

class Controls {
public:
    // The command `key` completes, if any.
    std::optional<Action> press(Key key);
    // What the run under way has so far, for the status line ("solo c1_");
    // empty when none is.
    std::string prompt() const;

private:
    std::optional<Action> channelAction(int channel);
    void endRun();

    bool solo_ = false;        // after s
    bool twoDigits_ = false;   // after c
    int firstDigit_ = -1;      // of the two
};

// The key a front end names as the browser's KeyboardEvent.key does
// ("ArrowUp", "PageDown", "Escape", "Home", "q", " "); unknown otherwise.
Key keyNamed(std::string_view name);

// The list of keys that `h` shows, fitted to `columns` (as the status line,
// the last column left free; 0: one line for all): page `page` of as many
// as it takes, counted from 0, each one line; `pages` is set to how many
// there are.
std::string keysLine(int page, int columns, int* pages);

}  // namespace play
