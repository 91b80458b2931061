// The channel meters as text: a level per channel, from the card's voices
// (voice_levels.h), drawn as bars on a decibel scale and fitted to the width
// given, as the status line is. Plain text for any front end.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace play {

// Each channel's level, 0 (silent) to 1 (a full-scale point at full
// volume), for channel c at c - 1.
using Levels = std::array<float, 32>;

// What a meter shows `seconds` after it showed `shown`, the voices now at
// `now`: each channel's level now, or the one shown fallen back at 96 dB a
// second (the bar's 48 dB in half a second) where that is higher, so that a
// short note (a drum's few milliseconds) stays in sight between draws.
Levels fallenLevels(const Levels& shown, const Levels& now, double seconds);

// The meters of the channels in `shown` (bit c - 1 for channel c) in lines
// of at most `columns` - 1 characters: a bar per channel, a line each, where
// `lines` allows that many; otherwise several channels a line, each a
// number and one character of level. A muted channel (not in `heard`) says
// so instead of its bar.
std::vector<std::string> meterLines(const Levels& levels, uint32_t shown, uint32_t heard, int columns, int lines);

}  // namespace play
