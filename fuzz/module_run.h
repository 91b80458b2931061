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

// An input whose instrument headers may claim more sample bytes than this
// is not run at all: the upload is the same loop for a few bytes as for
// many, at five port writes a byte, and the few inputs that claim megabytes
// would take most of the fuzzer's time. Up to here a load still crosses the
// card's first 64 KB boundary.
constexpr uint32_t runSampleBytes = 128 * 1024;
// Above this an input is run but not kept in the corpus, so that the corpus
// does not breed ever longer uploads.
constexpr uint32_t keptSampleBytes = 16 * 1024;

// An upper bound, read from the file as the format lays it out, of the
// sample bytes the loader will upload: where the file ends before a
// pointer or an instrument header does, the loader reads stale bytes, which
// may claim a whole 64 KB sample.
uint32_t claimedSampleBytes(const uint8_t* data, std::size_t size);

// Runs the input; false when it is not worth keeping.
bool runModule(const uint8_t* data, std::size_t size);

}  // namespace fuzz
