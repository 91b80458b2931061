// Seed programs for the card fuzzer: the ways a driver plays the card.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fuzz {

// Named programs (see card_program.h).
std::vector<std::pair<std::string, std::vector<uint8_t>>> cardSeeds();

}  // namespace fuzz
