// The emulated PC's one unit of time, and what reads it.
//
// A unit is 1 / (1,193,182 x 617,400) s: the timer's input tick
// (1 / 1,193,182 s) is exactly 617,400 units and a card frame of N voices
// (N / 617,400 s) exactly N x 1,193,182 units, so that neither clock drifts
// against the other however long the machine runs.
#pragma once

#include <cstdint>

namespace emu {

constexpr uint64_t pitInputHz = 1193182;       // the timer's input clock
constexpr uint64_t gf1VoiceClockHz = 617400;   // the card's frame clock times its voices
constexpr uint64_t unitsPerSecond = pitInputHz * gf1VoiceClockHz;
constexpr uint64_t unitsPerPitTick = gf1VoiceClockHz;
constexpr uint64_t unitsPerCardFrame(unsigned activeVoices) { return pitInputHz * activeVoices; }

// The present moment, in units since the machine was reset.
class TimeSource {
public:
    virtual uint64_t now() const = 0;

protected:
    ~TimeSource() = default;
};

// What a device that the program polls, waiting for a moment to come, asks
// of the machine it sits in: each poll lets time pass, as a read on the
// bus takes time, so that the moment can come.
class PollClock {
public:
    virtual void waitAtPoll() = 0;

protected:
    ~PollClock() = default;
};

}  // namespace emu
