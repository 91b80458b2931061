// --stems DIR: beside the render, a file for each channel heard, the card's
// mix of that channel alone, of the render's length and format. Where the
// render stays below the soft limit's knee, the stems add up to it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/render/module_info.h"
#include "tools/render/song_scan.h"

namespace render {

struct Stem {
    int channel;  // from 0: its voice on the card
    std::string path;
};

// One stem for each channel of `audible` (bit c for channel c counted from
// 0) that names an instrument in the rows of the scan's first pass (kept
// with keepRows), in `folder`, named by tools::stemName() after the first
// instrument the channel plays, with `extension`.
std::vector<Stem> planStems(const ModuleInfo& module, const SongScan& scan, uint32_t audible,
                            const std::string& folder, const std::string& extension);

}  // namespace render
