// The output gain's range, for --gain and the player's gain keys.
#pragma once

namespace tools {

constexpr double minGainDb = -60;
constexpr double maxGainDb = 24;

}  // namespace tools
