// Marks on song positions (order, row) as the player's data holds them:
// orders -1 (one before the first entry) to 255, rows 0 to 255. Playback
// marks one at every row, so these are flat tables rather than trees: a mark
// costs a few instructions and no allocation.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "player/player_data.h"

namespace host {

namespace marks {
constexpr int orders = orderSlots + 1;  // -1 to 255
constexpr int rows = 256;
inline bool holds(int order, int row) { return order >= -1 && order < orderSlots && row >= 0 && row < rows; }
}  // namespace marks

// A set of positions.
class PositionSet {
public:
    // True where the position was not in the set before. A position outside
    // the tables is never kept.
    bool insert(int order, int row) {
        if (!marks::holds(order, row)) return true;
        const std::size_t at = std::size_t(order + 1) * marks::rows + std::size_t(row);
        if (bits_[at]) return false;
        bits_[at] = true;
        return true;
    }
    void clear() { bits_.reset(); }

private:
    std::bitset<std::size_t(marks::orders) * marks::rows> bits_;
};

// The first frame noted at each position and at each order: the rows of an
// order in one block, made when the order is first noted.
class FirstFrames {
public:
    // Keeps what was noted first.
    void note(int order, int row, uint64_t frame) {
        if (!marks::holds(order, row)) return;
        std::unique_ptr<Order>& rows = orders_[std::size_t(order + 1)];
        if (!rows) {
            rows = std::make_unique<Order>();
            rows->first = frame;
            rows->rows.fill(none);
        }
        if (rows->rows[row] == none) rows->rows[row] = frame;
    }
    // Nothing where the position (row -1: any row of the order) has not been noted.
    std::optional<uint64_t> find(int order, int row) const {
        if (!marks::holds(order, row < 0 ? 0 : row)) return std::nullopt;
        const Order* rows = orders_[std::size_t(order + 1)].get();
        if (!rows) return std::nullopt;
        const uint64_t frame = row < 0 ? rows->first : rows->rows[row];
        return frame == none ? std::nullopt : std::optional(frame);
    }

private:
    static constexpr uint64_t none = UINT64_MAX;
    struct Order {
        uint64_t first;
        std::array<uint64_t, marks::rows> rows;
    };
    std::array<std::unique_ptr<Order>, marks::orders> orders_;
};

}  // namespace host
