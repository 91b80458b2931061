// The module fuzzer's seeds: small modules from the module builder that
// reach every command, the note bytes without a note, the order markers and
// instruments past the module's count, one of them cut short at each part of
// the file; and real modules with their sample data cut off, so that what the fuzzer mutates is their tables and
// patterns, and a run stays short (the fuzzer plays without mixing, so the
// sound is not missed).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fuzz {

// Named modules: the builder's, then one for each of `realModules`.
std::vector<std::pair<std::string, std::vector<uint8_t>>> moduleSeeds(
    const std::vector<std::filesystem::path>& realModules);

// The module up to its first sample's data, each sample at most 64 bytes
// long with its loop inside.
std::vector<uint8_t> withoutSampleData(std::vector<uint8_t> file);

}  // namespace fuzz
