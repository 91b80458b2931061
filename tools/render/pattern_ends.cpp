/*
 * Finds where a pattern's stored bytes end and which row first runs past that, by walking its rows
 * with `readPackedRow`. `of` measures on first request and then answers from its cache. The scan
 * is held by reference, so it must outlive the object and keep its block unchanged.
 */
#include "tools/render/pattern_ends.h"

#include <algorithm>
#include <span>

#include "loader/s3m_format.h"
#include "tools/render/packed_row.h"

namespace render {

PatternEnds::PatternEnds(const SongScan& scan) : scan_(scan), known_(scan.patternStarts.size()) {}

const PatternBytes& PatternEnds::of(int pattern) {
    static const PatternBytes none;
    if (pattern < 0 || std::size_t(pattern) >= known_.size() || scan_.patternStarts[std::size_t(pattern)] < 0)
        return none;
    auto& slot = known_[std::size_t(pattern)];
    // A pattern without a usable length is remembered too, as a result with no `end`.
    if (!slot) slot = measure(uint32_t(scan_.patternStarts[std::size_t(pattern)]));
    return *slot;
}

PatternBytes PatternEnds::measure(uint32_t start) const {
    std::span<const uint8_t> block = scan_.patternBlock;
    PatternBytes p;
    if (uint64_t(start) + s3mPatternFirstRow > block.size()) return p;
    uint16_t length = uint16_t(block[start] | block[start + 1] << 8);
    if (length < s3mPatternFirstRow) return p;
    p.end = start + s3mPatternFirstRow + length;
    // A pattern is read in the segment it begins at.
    uint32_t limit = uint32_t(std::min<uint64_t>(block.size(), uint64_t(start) + 0x10000));
    uint32_t at = start + s3mPatternFirstRow;
    for (int row = 0; row < patternRows; ++row) {
        at = readPackedRow(block, at, limit).end;
        // A row that closes exactly at the end is not open, hence the strict comparison.
        if (at > *p.end) {
            p.openRow = row;
            break;
        }
    }
    return p;
}

}  // namespace render
