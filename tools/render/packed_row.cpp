/*
 * Decodes one packed row into cells, each entry's head byte telling which fields follow it. To
 * walk a pattern, pass each row's `end` as the next `start`.
 */
#include "tools/render/packed_row.h"

#include <algorithm>

#include "loader/s3m_format.h"

namespace render {

PackedRow readPackedRow(std::span<const uint8_t> bytes, uint32_t start, uint32_t limit) {
    constexpr std::size_t entriesPerRow = 32;
    // With `start` at or past the limit, the first read gives 0 and the row is empty.
    limit = uint32_t(std::min<std::size_t>(limit, bytes.size()));
    uint32_t at = std::min(start, limit);
    auto next = [&]() -> uint8_t { return at < limit ? bytes[at++] : 0; };
    PackedRow row;
    for (;;) {
        // After 32 entries a closing byte is still consumed; otherwise the next row would begin on
        // it and read as empty.
        if (row.cells.size() == entriesPerRow && (at >= limit || bytes[at] != s3mRowEnd)) break;
        uint32_t offset = at;
        uint8_t head = next();
        if (head == s3mRowEnd) break;
        Cell cell{uint8_t(head & s3mEntryChannel), {}, {}, {}, {}, {}, offset};
        if (head & s3mEntryNote) {
            cell.note = next();
            cell.instrument = next();
        }
        if (head & s3mEntryVolume) cell.volume = next();
        if (head & s3mEntryCommand) {
            cell.command = next();
            cell.info = next();
        }
        row.cells.push_back(cell);
    }
    row.end = at;
    return row;
}

}  // namespace render
