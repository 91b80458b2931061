// Register-level routines of the GF1 synthesizer: the chip's start-up, voice
// selection, stopping a voice, volume ramps and card addresses.
#pragma once

#include <stdint.h>

#include "player/player_data.h"
#if defined(MUZAK_DOS)
#include "platform/dos/voice_pass.h"
#endif

// Ports, as offsets from basePort.
constexpr uint16_t gf1MixControl = 0x000;
constexpr uint16_t gf1VoiceSelect = 0x102;
constexpr uint16_t gf1RegisterSelect = 0x103;
constexpr uint16_t gf1DataLow = 0x104;
constexpr uint16_t gf1DataHigh = 0x105;
constexpr uint16_t gf1DramData = 0x107;
constexpr uint16_t gf1DelayPort = 0x300;  // absolute, read only to pass time

// Registers. A register is read by selecting its number + 0x80.
constexpr uint8_t gf1RegVoiceControl = 0x00;
constexpr uint8_t gf1RegFrequency = 0x01;
constexpr uint8_t gf1RegStartHigh = 0x02;
constexpr uint8_t gf1RegEndHigh = 0x04;
constexpr uint8_t gf1RegRampRate = 0x06;
constexpr uint8_t gf1RegRampStart = 0x07;
constexpr uint8_t gf1RegRampEnd = 0x08;
constexpr uint8_t gf1RegVolume = 0x09;
constexpr uint8_t gf1RegCurrentHigh = 0x0A;
constexpr uint8_t gf1RegPan = 0x0C;
constexpr uint8_t gf1RegVolumeControl = 0x0D;
constexpr uint8_t gf1RegActiveVoices = 0x0E;
constexpr uint8_t gf1RegDramLow = 0x43;
constexpr uint8_t gf1RegDramHigh = 0x44;
constexpr uint8_t gf1RegReset = 0x4C;
constexpr uint8_t gf1ReadFlag = 0x80;

// The voices the card mixes for the player, one a channel (register 0x0E holds
// the count less one): 617,400 / 15 = 41,160 frames a second.
constexpr uint8_t gf1PlayedVoices = 15;

// Bits of the voice control (0x00) and the volume control (0x0D): bit 0 the
// voice or its ramp stands, bit 1 stops it; both set stop it at once.
constexpr uint8_t gf1Stop = 0x03;
constexpr uint8_t gf1VoiceLoop = 0x08;       // voice control: the sample loops
constexpr uint8_t gf1VoiceIrqEnable = 0x20;  // voice control: end-of-sample interrupt
constexpr uint8_t gf1RampDown = 0x40;        // volume control: towards the start
constexpr uint8_t gf1RampUp = 0x00;          // volume control: runs, towards the end
constexpr uint8_t gf1RampRateFastest = 0x3F; // ramp rate: step 63 every frame
// What a note start writes: forwards, 8-bit, no interrupt, looped or not;
// the mix control with line input off and line output on; the reset
// register with the chip running, the DAC on and the master interrupt off.
constexpr uint8_t gf1VoicePlayOnce = 0x00;
constexpr uint8_t gf1VoicePlayLoop = gf1VoiceLoop;
constexpr uint8_t gf1MixLineOutOnly = 0x01;
constexpr uint8_t gf1ResetRunDacNoIrq = 0x03;

// The card's port at `offset` from basePort.
inline uint16_t gf1Port(uint16_t offset) { return uint16_t(playerData.basePort + offset); }

// Register accesses: the register select, then its data. Inline, as the
// sequencer makes some two hundred of them on every tick.
[[gnu::always_inline]] inline void gf1Write8(uint8_t reg, uint8_t value) {
    portWrite8(gf1Port(gf1RegisterSelect), reg);
    portWrite8(gf1Port(gf1DataHigh), value);
}

[[gnu::always_inline]] inline void gf1Write16(uint8_t reg, uint16_t value) {
    portWrite8(gf1Port(gf1RegisterSelect), reg);
    portWrite16(gf1Port(gf1DataLow), value);
}

[[gnu::always_inline]] inline uint8_t gf1Read8(uint8_t reg) {
    portWrite8(gf1Port(gf1RegisterSelect), reg | gf1ReadFlag);
    return portRead8(gf1Port(gf1DataHigh));
}

// The voice number to the voice-select port three times in a row.
[[gnu::always_inline]] inline void gf1SelectVoice(uint8_t voice) {
    uint16_t port = gf1Port(gf1VoiceSelect);
    portWrite8(port, voice);
    portWrite8(port, voice);
    portWrite8(port, voice);
}

// The chip rewrites its self-changing bits every frame; fourteen bus reads
// give a written value time to settle before it is written again.
constexpr int gf1DelayReads = 14;
[[gnu::always_inline]] inline void gf1Delay() {
#pragma GCC unroll 14
    for (int i = 0; i < gf1DelayReads; ++i) portRead8(gf1DelayPort);
}

void gf1Reset();

// Inline: every note start stops its voice first.
[[gnu::always_inline]] inline void gf1StopVoice(uint8_t voice) {
    gf1SelectVoice(voice);
    gf1Write16(gf1RegVolume, 0x0000);
    gf1Write8(gf1RegVolumeControl, gf1Stop);
    gf1SelectVoice(voice);
    // Interrupt enable off, stopped and stop requested; width, loop and
    // direction bits stay as they are.
    uint8_t control = uint8_t((gf1Read8(gf1RegVoiceControl) & ~gf1VoiceIrqEnable) | gf1Stop);
    gf1Write8(gf1RegVoiceControl, control);
    gf1Delay();
    gf1Write8(gf1RegVoiceControl, control);
}
// A ramp of the voice's volume to `target` by the card's own ramp generator,
// from wherever it stands; inline, as the voice pass runs it for every
// sounding channel on every tick. On DOS the same sequence by hand
// (platform/dos/voice_pass.cpp).
#if defined(MUZAK_DOS)
inline void gf1RampVoice(uint8_t voice, uint8_t target) { dosRampVoice(voice, target); }
#else
[[gnu::always_inline]] inline void gf1RampVoice(uint8_t voice, uint8_t target) {
    gf1SelectVoice(voice);
    // A byte write to the data-low port reaches only the volume's low byte;
    // the high byte, the level compared below, stays.
    portWrite8(gf1Port(gf1RegisterSelect), gf1RegVolume);
    portWrite8(gf1Port(gf1DataLow), 0);
    gf1Write8(gf1RegVolumeControl, gf1Stop);  // stop a running ramp where it is
    uint8_t current = gf1Read8(gf1RegVolume);
    if (current == target) return;
    // The ramp runs from its start up to its end, or down when the control
    // says so; the rate is step 63 every frame, the fastest.
    if (current < target) {
        gf1Write8(gf1RegRampStart, current);
        gf1Write8(gf1RegRampEnd, target);
        gf1Write8(gf1RegRampRate, gf1RampRateFastest);
        gf1Write8(gf1RegVolumeControl, gf1RampUp);
    } else {
        gf1Write8(gf1RegRampStart, target);
        gf1Write8(gf1RegRampEnd, current);
        gf1Write8(gf1RegRampRate, gf1RampRateFastest);
        gf1Write8(gf1RegVolumeControl, gf1RampDown);
    }
}
#endif

// The ramp for a channel that sounds; a silent or unplayed one is left
// alone.
inline void gf1RampVolume(uint8_t channel, uint8_t target) {
    if (!playerData.active[channel] || playerData.channelMap[channel] == channelOff) return;
    gf1RampVoice(channel, target);
}

// High register: address bits 7..19 (bits above 19 land in 13..15 unmasked);
// low register: bits 0..6 in 9..15, fraction 0.
[[gnu::always_inline]] inline void gf1WriteAddress(uint8_t highRegister, uint32_t address) {
    gf1Write16(highRegister, uint16_t(address >> 7));
    gf1Write16(uint8_t(highRegister + 1), uint16_t(address << 9));
}
// One byte into card memory at its full address, given as bits 0..15 and
// the byte above them; the loader's upload runs it for every sample byte.
[[gnu::always_inline]] inline void gf1PokeDramAt(uint16_t low, uint8_t high, uint8_t value) {
    gf1Write16(gf1RegDramLow, low);
    gf1Write8(gf1RegDramHigh, high);
    portWrite8(gf1Port(gf1DramData), value);
}

[[gnu::always_inline]] inline void gf1PokeDram(uint32_t address, uint8_t value) {
    gf1PokeDramAt(uint16_t(address), uint8_t(address >> 16), value);
}
