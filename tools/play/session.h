// muzak-play while the device plays: the keys, the signals and the status
// line, until the music and its fade have been heard or a key or a signal
// ends it.
#pragma once

#include <cstdint>
#include <string>

#include "tools/play/device_play.h"
#include "tools/play/keyboard.h"
#include "tools/play/play_signals.h"

namespace play {

// What the status line shows beside the device's progress.
struct View {
    std::string heading;           // the first line: the title and the module's figures
    unsigned orders = 0;
    double frameRate = 0;
    double length = 0;             // seconds, 0 when unknown
    bool perPass = false;          // playing for ever: the time and the length are the pass's
    uint64_t firstPassFrames = 0;
    uint64_t laterPassFrames = 0;
    uint32_t played = 0;           // the channels the module plays, bit c - 1 for channel c
    bool statusLine = true;        // standard error is a terminal, and no --quiet
};

class Session {
public:
    // Takes the signals and, on a terminal in the foreground, the keyboard:
    // from here on every way out puts the terminal back as it was.
    Session() : keyboard_(0) {}
    // The exit status: 0 at the end or after q, 130 after Ctrl-C, 128 + the
    // signal after SIGTERM, SIGHUP or SIGQUIT.
    int run(DevicePlay& player, const View& view);

private:
    PlaySignals signals_;
    Keyboard keyboard_;
};

}  // namespace play
