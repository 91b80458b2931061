// Register-level routines of the GF1 synthesizer: the chip's start-up, voice
// selection, stopping a voice, volume ramps and card addresses.
#pragma once

#include <stdint.h>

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

void gf1Write8(uint8_t reg, uint8_t value);
void gf1Write16(uint8_t reg, uint16_t value);
uint8_t gf1Read8(uint8_t reg);

void gf1Delay();
void gf1Reset();
void gf1SelectVoice(uint8_t voice);
void gf1StopVoice(uint8_t voice);
void gf1RampVolume(uint8_t channel, uint8_t target);
void gf1WriteAddress(uint8_t highRegister, uint32_t address);
void gf1PokeDram(uint32_t address, uint8_t value);
