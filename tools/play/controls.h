// What the keys do while a module plays: each key, or a short run of them
// for a channel beyond 10, becomes one command for the player.
//
//   space        pause or resume
//   q, Esc       the fade, then the end
//   left, right  the start of the previous or next order
//   up, PgUp     10 seconds back;  down, PgDn  10 seconds on
//   Home         the start of the song
//   1..9, 0      mute or unmute channel 1..10
//   c NN         mute or unmute channel NN, two digits, 01..32
//   s CHANNEL    hear only that channel (1..9, 0 or c NN); again: all
//   u            every channel heard again
//   +, -         output gain up or down 1 dB
//   h, ?         the list of keys
#pragma once

#include <optional>
#include <string>

#include "tools/play/key_decoder.h"

namespace play {

struct Action {
    enum Kind {
        pause, quit, previousOrder, nextOrder, back, forward, songStart,
        toggleChannel, soloChannel, hearAll, gainUp, gainDown, help,
    };
    Kind kind;
    int channel = 0;  // 1..32, for toggleChannel and soloChannel
    bool operator==(const Action&) const = default;
};

// The key summary that `h` shows, on one line.
extern const char* const keySummary;

class Controls {
public:
    // The command `key` completes, if any. A key that does not fit a run
    // under way ends the run and counts as a key of its own; Esc only ends it.
    std::optional<Action> press(Key key);
    // What the run under way has so far, for the status line ("solo", "c1");
    // empty when none is.
    std::string prompt() const;

private:
    std::optional<Action> channelAction(int channel);

    bool solo_ = false;        // after s
    bool twoDigits_ = false;   // after c
    int firstDigit_ = -1;      // of the two
};

}  // namespace play
