/*
 * Joins zero-padded numbers with a filtered copy of the name, leaving out the joining '-' when
 * filtering leaves nothing.
 */
#include "tools/common/stem_name.h"

#include <cctype>
#include <cstdio>

namespace tools {

std::string fileNamePart(std::string_view name) {
    constexpr std::size_t longest = 40;
    std::string part;
    for (char c : name) {
        // The cast matters: isalnum is undefined for a negative char.
        bool kept = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
        if (kept)
            part += c;
        else if (!part.empty() && part.back() != '_')
            part += '_';
    }
    auto trimmed = [](char c) { return c == '_' || c == '.' || c == '-'; };
    // Cut before trimming, since the cut can leave a '_', '.' or '-' last; leading ones still
    // count towards the 40.
    if (part.size() > longest) part.resize(longest);
    while (!part.empty() && trimmed(part.back())) part.pop_back();
    std::size_t first = 0;
    while (first < part.size() && trimmed(part[first])) ++first;
    return part.substr(first);
}

std::string stemName(int channel, int instrument, std::string_view name) {
    char numbers[16];
    std::snprintf(numbers, sizeof numbers, "%02d-i%02d", channel, instrument);
    const std::string part = fileNamePart(name);
    return numbers + (part.empty() ? "" : "-" + part);
}

}  // namespace tools
