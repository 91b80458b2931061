/*
 * Plans the stem files in two steps: a walk over the played rows notes the first instrument of
 * each channel, then the channels, in rising order, are filtered by `audible` and given a path.
 */
#include "tools/render/stems.h"

#include <array>
#include <cstdio>
#include <filesystem>

#include "tools/common/stem_name.h"
#include "tools/render/packed_row.h"

namespace render {

std::vector<Stem> planStems(const ModuleInfo& m, const SongScan& scan, uint32_t audible, const std::string& folder,
                            const std::string& extension) {
    // The first instrument each channel names, in the order the rows play.
    std::array<int, 32> first{};
    // A 0 in `first` means none yet, so only the first nonzero instrument is kept.
    for (const PlayedRow& at : scan.rows)
        for (const Cell& cell : readPackedRow(scan.patternBlock, at.start, at.limit).cells)
            if (cell.instrument && *cell.instrument != 0 && first[cell.channel & 31] == 0)
                first[cell.channel & 31] = *cell.instrument;
    std::vector<Stem> stems;
    for (int c = 0; c < 32; ++c) {
        if (!(audible >> c & 1) || first[std::size_t(c)] == 0) continue;
        std::string name;
        // Where no instrument has this slot, the name stays empty.
        for (const SampleInfo& instrument : m.instruments)
            if (instrument.slot == first[std::size_t(c)]) name = instrument.name;
        // The file name counts channels from 1, the Stem from 0.
        const std::string file = tools::stemName(c + 1, first[std::size_t(c)], name) + extension;
        stems.push_back({c, (std::filesystem::path(folder) / file).string()});
    }
    return stems;
}

}  // namespace render
