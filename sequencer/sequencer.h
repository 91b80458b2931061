// The timer-driven song engine: tick clock, tick handler, row reader,
// commands and voice update.
#pragma once

#include <stdint.h>

#include "player/player_data.h"
#include "sequencer/divide48.h"

constexpr uint8_t maxVolume = 64;

// Tick clock: the timer interrupts sixteen times per tick.
void setTimerDivisor(uint16_t divisor);
void setTickRate(uint8_t tempo);
void hookTimer();

// Tick handler: interrupt 8. subTick counts the interrupts of a tick down:
// an interrupt that finds it at preRowSubTick runs the pre-row step, one
// that finds it at 0 runs the tick and starts the count again; one that
// finds it above preRowSubTick only counts down and ends the interrupt, a
// quiet interrupt (the DOS entry takes those itself, with these constants).
constexpr uint8_t interruptsPerTick = 16;
constexpr uint8_t preRowSubTick = 1;
// On DOS the row is read by the interrupt before the pre-row step
// (tick_handler.cpp), which the DOS entry hands to tickHandler where a row
// is due.
constexpr uint8_t rowReadSubTick = 2;
// The interrupt controller's command port and its non-specific end of
// interrupt.
constexpr uint16_t picCommandPort = 0x20;
constexpr uint8_t endOfInterrupt = 0x20;
void tickHandler();

// Row reader.
void readRow();
// The level a channel sounds at: its volume scaled by the master volume,
// through volumeTable. Inline: volume slides run it on every tick.
inline void computeOutputVolume(uint8_t channel) {
    PlayerData& d = playerData;
    unsigned index = unsigned(sharedLoad8(&d.masterVolume) * d.volume[channel]) >> 6;
    d.outputVolume[channel] = d.volumeTable[index > maxVolume ? maxVolume : index];
}
// The card's frequency value for the channel's period. Inline: the row
// reader runs it for every note.
inline void computeFreq(uint8_t channel) {
    PlayerData& d = playerData;
    d.freqValue[channel] =
        divide48(d.freqNumeratorLow[channel], d.freqNumeratorHigh[channel], d.period[channel]);
}

// Commands.
void runCommands();
// Bounds of every period that a slide or the vibrato sets. At a period of
// freqNumeratorPerHz the largest numerator (a middle-C rate of 65535) gives
// a frequency value of 65535, the most the card's 16-bit frequency register
// holds; 65535 lies more than an octave below the lowest note (27392).
// Notes set periods 113 to 27392.
constexpr int32_t minPeriod = int32_t(freqNumeratorPerHz);
constexpr int32_t maxPeriod = 65535;

// Voice update.
void updateVoices();
