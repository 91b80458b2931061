// GF1 voice driver. Every access goes through the register-select port
// first; the voice and register selection stay as the last routine left them,
// so no two of these sequences may interleave.
#include "gf1/gf1.h"

#include "player/player_data.h"

void gf1Reset() {
    gf1Write8(gf1RegReset, 0x01);  // run; DAC and interrupts off
    gf1Delay();
    gf1Write8(gf1RegReset, 0x07);  // run, DAC on, master interrupt enable
    gf1Write8(gf1RegActiveVoices, gf1PlayedVoices - 1);
}
