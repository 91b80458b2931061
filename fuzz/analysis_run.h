// One run of the analysis fuzzer's target: arbitrary bytes as a module
// given to muzak-render --info and --json: the song scan (the real loader
// and sequencer on a fresh machine, for a bounded number of timer
// interrupts), the module's header, the compatibility report, the text and
// the JSON, which must parse. The normal tests replay the inputs the fuzzer
// has found through the same routines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// The JSON that --json prints for the module, scanned as the fuzzer scans it.
std::string analysisJson(const uint8_t* data, std::size_t size);

// Runs the input; false when it is not worth keeping (see module_run.h).
bool runAnalysis(const uint8_t* data, std::size_t size);

}  // namespace fuzz
