// One run of the module fuzzer's target: arbitrary bytes as "muzak.pcx",
// loaded by the real loader into a fresh machine and played by the real
// sequencer for a bounded number of timer interrupts, against the card's
// register file without mixing any sound. The normal tests replay the
// inputs the fuzzer has found through the same routine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

// Timer interrupts played: 1.6 s at tempo 125, 80 ticks, some 13 rows at
// speed 6 and 80 at speed 1.
constexpr unsigned playedInterrupts = 1280;

// Sample bytes above which an input is not kept in the corpus: it is run
// (its upload is the same loop as any other's), but inputs that breed ever
// longer uploads would slow every later run down.
constexpr uint32_t keptSampleBytes = 16 * 1024;

// Runs the input; false when it is not worth keeping.
bool runModule(const uint8_t* data, std::size_t size);

}  // namespace fuzz
