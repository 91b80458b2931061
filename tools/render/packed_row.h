// One packed row read as the player's row reader reads it: entries up to
// the zero byte that closes the row, at most 32 of them (a 33rd and what
// follows read as the next row), and nothing at or past `limit`, where the
// reader's bytes read as 0.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace render {

struct Cell {
    uint8_t channel;
    std::optional<uint8_t> note, instrument, volume, command, info;
    uint32_t offset;  // where the entry's head lies
};

struct PackedRow {
    std::vector<Cell> cells;
    uint32_t end;  // where the next row begins
};

PackedRow readPackedRow(std::span<const uint8_t> bytes, uint32_t start, uint32_t limit);

}  // namespace render
