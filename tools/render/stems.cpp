/*
 * Decides which channels get a stem file and what each is called. The scanned rows are unpacked
 * again to find the first instrument of each channel, and that instrument's name, cleaned by
 * fileNamePart, goes into the path.
 */
#include "tools/render/stems.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "tools/render/packed_row.h"

namespace render {

std::string fileNamePart(std::string_view name) {
    constexpr std::size_t longest = 40;
    std::string part;
    for (char c : name) {
        // isalnum is undefined for negative values, which a plain char above 127 can have, hence
        // the cast.
        bool kept = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
        if (kept)
            part += c;
        else if (!part.empty() && part.back() != '_')
            part += '_';
    }
    auto trimmed = [](char c) { return c == '_' || c == '.'; };
    // Cutting comes before trimming, so a '_' or '.' that the cut leaves at the end goes too. "
    // Bass drum!" becomes "Bass_drum_" and then "Bass_drum".
    if (part.size() > longest) part.resize(longest);
    while (!part.empty() && trimmed(part.back())) part.pop_back();
    std::size_t first = 0;
    while (first < part.size() && trimmed(part[first])) ++first;
    return part.substr(first);
}

std::vector<Stem> planStems(const ModuleInfo& m, const SongScan& scan, uint32_t audible, const std::string& folder,
                            const std::string& extension) {
    // The first instrument each channel names, in the order the rows play.
    std::array<int, 32> first{};
    // 0 stands for no instrument yet, so the first nonzero one stays and later ones are ignored.
    for (const PlayedRow& at : scan.rows)
        for (const Cell& cell : readPackedRow(scan.patternBlock, at.start, at.limit).cells)
            if (cell.instrument && *cell.instrument != 0 && first[cell.channel & 31] == 0)
                first[cell.channel & 31] = *cell.instrument;
    std::vector<Stem> stems;
    for (int c = 0; c < 32; ++c) {
        if (!(audible >> c & 1) || first[std::size_t(c)] == 0) continue;
        // An instrument with no usable name leaves this empty, and the file is then just "05.wav".
        std::string name;
        for (const SampleInfo& instrument : m.instruments)
            if (instrument.slot == first[std::size_t(c)]) name = fileNamePart(instrument.name);
        char number[8];
        std::snprintf(number, sizeof number, "%02d", c + 1);
        std::string file = std::string(number) + (name.empty() ? "" : "-" + name) + extension;
        stems.push_back({c, (std::filesystem::path(folder) / file).string()});
    }
    return stems;
}

}  // namespace render
