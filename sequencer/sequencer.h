// The timer-driven song engine: tick clock, tick handler, row reader,
// commands and voice update.
#pragma once

#include <stdint.h>

// Tick clock: the timer interrupts sixteen times per tick.
void setTimerDivisor(uint16_t divisor);
void setTickRate(uint8_t tempo);
void hookTimer();

// Tick handler: interrupt 8.
void tickHandler();
void advanceTick();

// Row reader.
void readRow();
void computeOutputVolume(uint8_t channel);
void setPeriodFromNote(uint8_t channel);
void computeFreq(uint8_t channel);

// Commands.
void runCommands();
void computeArpFreqs(uint8_t channel);

// Voice update.
void updateVoices();
