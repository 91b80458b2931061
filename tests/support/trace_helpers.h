// Helpers for tests that read the emulated PC's port trace.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/machine.h"

namespace test {

using Lines = std::vector<std::string>;

// A fresh virtual-time machine with tracing on.
host::Machine& freshMachine();

// The formatted trace of the main flow (accesses from the interrupt
// handler left out), then cleared.
Lines takeMainTrace();

// One port access as the trace writes it: "out8 325 0c", "out16 324 0010",
// "in8 325 f0".
std::string out8(uint16_t port, uint8_t value);
std::string out16(uint16_t port, uint16_t value);
std::string in8(uint16_t port, uint8_t value);

// Expected lines of the GF1 routines at base port 0x220.
Lines selectVoiceLines(uint8_t voice);
Lines resetLines();
Lines stopVoiceLines(uint8_t voice, uint8_t controlRead, uint8_t controlWritten);
// gf1RampVolume on a voice whose volume reads `current`, towards `target`
// (not equal): the running ramp stopped, the volume read, the bounds in
// order and the ramp started up or down.
Lines rampLines(uint8_t voice, uint8_t current, uint8_t target);

Lines concat(std::initializer_list<Lines> parts);

// Where `needle` first occurs in `haystack` from `from`, or npos.
std::size_t find(const Lines& haystack, const Lines& needle, std::size_t from = 0);

}  // namespace test
