// What in a module this player plays otherwise than the tracker it was made
// with would: commands it does not act on, channels without a voice,
// sample formats and fields it reads differently, tempos it takes
// otherwise, and memory the module needs on DOS. Each finding counts its
// cases along the rows of one pass as they play, with the first of them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/render/module_info.h"
#include "tools/render/song_scan.h"

namespace render {

// Where something first happens: an order position, its pattern, the row,
// and the channel counted from 1 as trackers show it (0: the whole row).
struct SongPlace {
    int order, pattern, row, channel;
};

struct Finding {
    std::string kind;    // "command", "channel-without-voice", ... (stable names for --json)
    std::string letter;  // the command's letter for "command"
    std::string about;   // "sample", "channel" or "pattern": what `subject` numbers; empty for none
    int subject = 0;
    unsigned count = 0;  // cases along the pass
    std::optional<SongPlace> first;
    std::string text;    // one line for a person
};

std::vector<Finding> compatibilityReport(const ModuleInfo& module, const SongScan& scan);

}  // namespace render
