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

void gf1RampVolume(uint8_t channel, uint8_t target) {
    if (!playerData.active[channel] || playerData.channelMap[channel] == channelOff) return;
    gf1SelectVoice(channel);
    // A byte write to the data-low port reaches only the volume's low byte;
    // the high byte, the level compared below, stays.
    portWrite8(gf1Port(gf1RegisterSelect), gf1RegVolume);
    portWrite8(gf1Port(gf1DataLow), 0);
    gf1Write8(gf1RegVolumeControl, 0x03);  // stop a running ramp where it is
    uint8_t current = gf1Read8(gf1RegVolume);
    if (current == target) return;
    uint8_t low = current, high = target, direction = 0x00;
    if (current > target) {
        low = target;
        high = current;
        direction = 0x40;
    }
    gf1Write8(gf1RegRampStart, low);
    gf1Write8(gf1RegRampEnd, high);
    gf1Write8(gf1RegRampRate, 0x3F);  // step 63, every frame: the fastest ramp
    gf1Write8(gf1RegVolumeControl, direction);
}
