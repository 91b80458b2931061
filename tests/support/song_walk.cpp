/*
 * Predicts the rows a module plays by following its order list, jumps and breaks. walkPasses keeps
 * the current entry and row, and the set of places already played in this pass; meeting one of
 * them again ends the pass.
 */
#include "support/song_walk.h"

#include <optional>
#include <set>

#include "sequencer/command_list.h"

namespace test {

std::vector<std::vector<RowVisit>> walkPasses(const s3m::ModuleBuilder& m, int passes) {
    const std::vector<uint8_t>& orders = m.orders;
    // With orders {0xFE, 0, 0xFF}, starting from 2 wraps to 0, skips the marker and returns 1. The
    // loop ends only on a pattern entry, so the list must have one.
    auto entryFrom = [&](std::size_t i) {
        for (;;) {
            if (i >= orders.size() || orders[i] == 0xFF)
                i = 0;
            else if (orders[i] == 0xFE)
                ++i;
            else
                return i;
        }
    };
    std::vector<std::vector<RowVisit>> walked(1);
    std::set<std::pair<std::size_t, int>> played;
    std::pair<std::size_t, int> at{entryFrom(0), 0};
    for (;;) {
        if (!played.insert(at).second) {
            if (int(walked.size()) == passes) return walked;
            walked.emplace_back();
            // The repeated place opens the new pass, which may therefore begin elsewhere than at
            // the head of the list.
            played = {at};
        }
        int pattern = orders[at.first];
        walked.back().push_back({int(at.first), pattern, at.second});
        std::optional<std::size_t> jump;
        std::optional<int> breakRow;
        // Where a row holds several jumps or several breaks, the last valid one of each kind wins.
        for (const s3m::Entry& e : m.patterns[std::size_t(pattern)].rows[std::size_t(at.second)]) {
            if (e.command == commandPositionJump && e.info < orders.size()) jump = entryFrom(e.info);
            if (e.command == commandPatternBreak) breakRow = e.info;
        }
        if (jump)
            at = {*jump, breakRow.value_or(0)};
        else if (breakRow)
            at = {entryFrom(at.first + 1), *breakRow};
        else if (at.second == 63)
            at = {entryFrom(at.first + 1), 0};
        else
            ++at.second;
    }
}

}  // namespace test
