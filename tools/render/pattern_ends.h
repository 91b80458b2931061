// Where a pattern's stored bytes end, and the first row it leaves open past
// that end, as the player reads its rows from the pattern's start in the
// pattern block the song scan kept. Measured once per pattern, when the
// report first meets it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/render/song_scan.h"

namespace render {

constexpr int patternRows = 64;

struct PatternBytes {
    // The length word's end (the word counted or not: only a row that
    // reaches past both ends runs on); none where the word is below 2.
    std::optional<uint32_t> end;
    int openRow = -1;  // the first row whose closing zero lies past `end`; -1: none
};

class PatternEnds {
public:
    explicit PatternEnds(const SongScan& scan);
    // For a pattern of the player's table; nothing for one it lacks.
    const PatternBytes& of(int pattern);

private:
    PatternBytes measure(uint32_t start) const;

    const SongScan& scan_;
    std::vector<std::optional<PatternBytes>> known_;
};

}  // namespace render
