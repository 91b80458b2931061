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

// Expected lines of the GF1 routines at base port 0x220.
Lines selectVoiceLines(uint8_t voice);
Lines resetLines();
Lines stopVoiceLines(uint8_t voice, uint8_t controlRead);

Lines concat(std::initializer_list<Lines> parts);

// Where `needle` first occurs in `haystack` from `from`, or npos.
std::size_t find(const Lines& haystack, const Lines& needle, std::size_t from = 0);

}  // namespace test
