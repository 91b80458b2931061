// The signals muzak-play answers while a module plays. Each handler notes
// its signal and writes a byte to a pipe that the player's loop polls, so the
// loop wakes at once, whichever thread the signal reached. A signal that
// would end the process on the spot (a fault, an abort) first puts the
// terminal's modes back.
#pragma once

namespace play {

struct SignalsSeen {
    int interrupts = 0;       // Ctrl-C (SIGINT) since the start
    int end = 0;              // SIGTERM, SIGHUP, SIGQUIT or another that ends a process: end at once; 0 if none
    bool resized = false;     // SIGWINCH since the last look
    bool suspend = false;     // Ctrl-Z (SIGTSTP) since the last look
    bool continued = false;   // SIGCONT since the last look
};

class PlaySignals {
public:
    PlaySignals();
    ~PlaySignals();
    PlaySignals(const PlaySignals&) = delete;
    PlaySignals& operator=(const PlaySignals&) = delete;

    // Readable when a signal has come, or something else wrote to wakeWriteFd().
    int wakeFd() const;
    int wakeWriteFd() const;
    // What has come, emptying the pipe.
    SignalsSeen take();
};

// Stops the process as Ctrl-Z would have, and returns once it is continued.
void stopAsSuspended();

}  // namespace play
