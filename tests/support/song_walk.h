// The rows a module built in code plays, worked out from the format's rules
// rather than from the player's code: what the tests expect of a song's
// passes.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/s3m/module_builder.h"

namespace test {

struct RowVisit {
    int order, pattern, row;
};

// The song as this player walks it, row by row: 0xFE entries are skipped,
// 0xFF (or the end of the list) goes back to the head; Bxx goes on at row 0
// of entry xx, when the list has one; Cxx at row xx (a plain number) of the
// next entry; a jump and a break on one row at the break's row of the
// jump's entry. The rows of the first `passes` passes, a pass ending where
// a row would be played again. Every entry must name a pattern of `m`.
std::vector<std::vector<RowVisit>> walkPasses(const s3m::ModuleBuilder& m, int passes);

}  // namespace test
