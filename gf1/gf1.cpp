// GF1 voice driver. Every access goes through the register-select port
// first; the voice and register selection stay as the last routine left them,
// so no two of these sequences may interleave.
#include "gf1/gf1.h"

#include "player/player_data.h"

// The chip rewrites its self-changing bits every frame; fourteen bus reads
// give a written value time to settle before it is written again.
void gf1Delay() {
#pragma GCC unroll 14
    for (int i = 0; i < 14; ++i) portRead8(gf1DelayPort);
}

void gf1Reset() {
    gf1Write8(gf1RegReset, 0x01);  // run; DAC and interrupts off
    gf1Delay();
    gf1Write8(gf1RegReset, 0x07);  // run, DAC on, master interrupt enable
    gf1Write8(gf1RegActiveVoices, 14);  // 15 voices: 41,160 frames per second
}

void gf1StopVoice(uint8_t voice) {
    gf1SelectVoice(voice);
    gf1Write16(gf1RegVolume, 0x0000);
    gf1Write8(gf1RegVolumeControl, 0x03);
    gf1SelectVoice(voice);
    // Interrupt enable off, stopped and stop requested; width, loop and
    // direction bits stay as they are.
    uint8_t control = (gf1Read8(gf1RegVoiceControl) & 0xDF) | 0x03;
    gf1Write8(gf1RegVoiceControl, control);
    gf1Delay();
    gf1Write8(gf1RegVoiceControl, control);
}
