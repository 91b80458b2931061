// The rows around the one playing, as a tracker shows them: a line per row,
// and in it per channel the note, the instrument, the volume and the
// command ("C-4 01 40 A06", dots where a field is empty), as many channels
// as fit the width given. Plain text for any front end.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/render/packed_row.h"

namespace play {

// Rows 0 to `count` - 1 of the pattern that begins at `start` in the
// pattern block as the player loaded it, read as the player's row reader
// reads them (never past the block nor out of the pattern's 64 KB segment);
// none where the pattern lies outside (start -1).
std::vector<render::PackedRow> patternRows(std::span<const uint8_t> block, int64_t start, int count);

// One cell: "C-4 01 40 A06", "^^^" for a note cut, dots for what is empty.
std::string cellText(const render::Cell& cell);

// A heading of the channels, then rows `first` on of `rows` (those of the
// pattern that exist), the row `current` marked, in lines of at most
// `columns` - 1 characters; the channels shown are those of `channels` (bit
// c - 1 for channel c), from the first, as many as fit.
std::vector<std::string> rowLines(const std::vector<render::PackedRow>& rows, int first, int lines, int current,
                                  uint32_t channels, int columns);

}  // namespace play
