// muzak-play while the device plays: the signals, what the keys ask of the
// front end, and the lines on the terminal, until a file's music and its
// fade have been heard, a key asks for another file, or a key or a signal
// ends the player. One session plays every file in turn.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tools/play/terminal/device_play.h"
#include "tools/play/terminal/keyboard.h"
#include "tools/play/terminal/play_signals.h"
#include "tools/play/terminal/screen.h"
#include "tools/render/song_scan.h"

namespace play {

// What the lines show of one file beside the device's progress.
struct View {
    std::string heading;           // the first line: the title and the module's figures
    int file = 1, files = 1;       // its number among the files, from 1
    std::string fileName;
    unsigned orders = 0;           // positions of the order list the song plays through
    double frameRate = 0;
    double length = 0;             // seconds, 0 when unknown
    bool perPass = false;          // playing for ever: the time and the length are the pass's
    uint64_t firstPassFrames = 0;
    uint64_t laterPassFrames = 0;
    uint32_t played = 0;           // the channels the module plays, bit c - 1 for channel c
    unsigned voices = 0;           // channels 1 to `voices` have a voice on the card
    // The first pass's rows and the pattern block, for the rows around the
    // one playing (none: not shown).
    std::shared_ptr<const render::SongScan> scan;
    // The module's facts, as `i` shows them.
    std::function<std::string()> facts;
};

// How the play of a file ended.
enum class Ending { heard, nextFile, previousFile, player };

class Session {
public:
    // Takes the signals and, on a terminal in the foreground, the keyboard:
    // from here on every way out puts the terminal back as it was. The
    // status line and the panels are drawn on standard error when `lines`.
    explicit Session(bool lines);
    ~Session();
    // The keys, for the device's thread: bytes only while the terminal is
    // out of line mode (so also once a player started in the background is
    // brought to the foreground).
    KeySource* keys() { return &keys_; }
    // The panels shown from the start (--meters, --rows); the keys switch
    // them, and they stay as switched from one file to the next.
    void showPanels(bool meters, bool rows) {
        meters_ = meters;
        rows_ = rows;
    }
    bool metersShown() const { return meters_; }
    // A line above the status line (a file that cannot be played).
    void say(const std::string& line);
    // Plays `player`'s file. Ending::player when the player is to end: q,
    // a signal, or the song's end with no further file to go to.
    Ending play(DevicePlay& player, const View& view);
    // The exit status: 0 at the end or after q, 130 after Ctrl-C, 128 + the
    // signal after SIGTERM, SIGHUP or SIGQUIT.
    int exitStatus() const;

private:
    friend class Loop;
    PlaySignals signals_;
    Keyboard keyboard_;
    TerminalKeys keys_;
    Screen screen_;
    int handledInterrupts_ = 0;
    int endSignal_ = 0;
    bool meters_ = false, rows_ = false;
    int keysPage_ = -1;  // -1: the keys' line is not shown
};

}  // namespace play
