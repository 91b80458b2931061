// A module file cut short: where its end falls among the parts the loader
// reads, and what the loader plays as nothing for the parts it lacks (the
// instruments past the end as empty slots, the patterns as empty rows, the
// samples' missing bytes as silence). The report's first finding, the
// tools' warning and the launcher's diagnostic all say it from here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace render {

struct FileCut {
    uint64_t fileBytes = 0;
    // The part the end falls in, or the first one wholly past it: "header",
    // "orders", "instrumentPointers", "patternPointers", "instrument",
    // "pattern" or "sample".
    std::string part;
    int number = 0;       // the instrument's or sample's slot from 1, the pattern's from 0
    bool inside = false;  // the end falls inside it; false: before it
    unsigned instrumentsPastEnd = 0;  // headers not in the file: empty slots
    unsigned patternsPastEnd = 0;     // patterns that begin past the end: empty
    unsigned samplesCut = 0;          // samples short of their bytes, or with none
    uint64_t silentBytes = 0;         // their bytes that play as silence
};

// Whether, and where, the file ends before what its header and tables place
// in it; nothing for a whole file.
std::optional<FileCut> fileCut(const std::vector<uint8_t>& file);

// "the file ends at byte 40,000, inside sample 12's data: 3 samples cut,
// 180,443 bytes played as silence; 4 patterns past the end play empty"
std::string cutText(const FileCut& cut);

}  // namespace render
