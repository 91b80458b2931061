// What a command of the key map (controls.h) does to the music, apart from
// any terminal or sound device: the rules every front end keeps alike. The
// device's side carries out the effect (the pause, the mix, the gain, the
// move); the front end shows what it asks for (the keys, the facts, the
// meters, the rows, another file, a word on the status line).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/play/controls.h"

namespace play {

// A move within the song. Each lands where a play from the song's start
// would stand.
struct Jump {
    enum Kind {
        songStart,
        previousOrder,  // the nearest earlier order of the order list that the song has played,
                        // where the song first came to it (at whichever row); the song's start
                        // before the first
        nextOrder,      // the next order of the list that holds a pattern, likewise; where the
                        // song does not play it by the end of the next pass, it stays where it is
        by,             // `seconds` on (back where negative, at most to the start); past the
                        // end of the music, the fade follows
    };
    Kind kind;
    int seconds = 0;
    bool operator==(const Jump&) const = default;
};

// What the keys change of the music.
struct Mix {
    bool paused = false;
    uint32_t heard = UINT32_MAX;  // bit c - 1 for channel c
    double gainDb = 0;
    bool looping = false;         // the song plays on until a key or a signal ends it
};

// What the front end shows, switched by a key.
enum class Panel { none, keys, meters, rows, facts };

struct Effect {
    std::optional<Jump> jump;
    bool stop = false;     // the fade, then the end
    int fileStep = 0;      // 1: the next file, -1: the previous one
    Panel panel = Panel::none;
    std::string note;      // a word for the status line
    bool operator==(const Effect&) const = default;
};

// The channels of the module: those it plays (bit c - 1 for channel c) and
// the card's voices, which only channels 1 to `voices` have.
struct ChannelsOfSong {
    uint32_t played = 0;
    unsigned voices = 32;
};

// The channel (its bit) that the mix hears alone of those the song plays,
// which the same solo again lets go of; 0 where there is none.
uint32_t soloChannel(uint32_t heard, uint32_t played);

// What `action` does, given the mix it changes and whether the music is
// already ending (the fade under way or asked for): then only another file,
// the panels and the mix's channels and gain still act.
Effect perform(const Action& action, Mix& mix, const ChannelsOfSong& song, bool ending);

}  // namespace play
