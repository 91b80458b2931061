/*
 * Turns channel levels into meter text. fallenLevels eases levels down from those last shown, and
 * meterLines draws them as one bar a line, or as several marks a line when the height is too small
 * for that. Nothing is kept between calls, so the caller holds the levels last shown.
 */
#include "tools/play/meters.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

namespace play {

namespace {

// The bars span this many decibels below full scale: quieter is empty.
constexpr double rangeDb = 48;

// The share of a bar that `level` fills, 0 to 1.
double filled(float level) {
    // Zero has no logarithm. A level of 0.5 is about -6 dB and fills (48 - 6) / 48, or 0.875.
    if (level <= 0) return 0;
    return std::clamp((20 * std::log10(double(level)) + rangeDb) / rangeDb, 0.0, 1.0);
}

std::string number(int channel, int width) {
    char text[8];
    std::snprintf(text, sizeof text, "%*d", width, channel);
    return text;
}

// How fast a meter falls back from a peak.
constexpr double fallDbPerSecond = 96;

}  // namespace

Levels fallenLevels(const Levels& shown, const Levels& now, double seconds) {
    // Negative time counts as none, or the old level would grow. 0.1 s gives 9.6 dB, a factor of
    // about 0.33.
    const float fall = float(std::pow(10.0, -fallDbPerSecond * std::max(seconds, 0.0) / 20));
    Levels out;
    for (std::size_t c = 0; c < out.size(); ++c) out[c] = std::max(now[c], shown[c] * fall);
    return out;
}

std::vector<std::string> meterLines(const Levels& levels, uint32_t shown, uint32_t heard, int columns, int lines) {
    std::vector<std::string> out;
    const std::size_t limit = columns > 1 ? std::size_t(columns - 1) : 80;
    const int count = std::popcount(shown);
    if (count == 0 || lines < 1) return out;
    if (count <= lines) {
        // "  3 [##########..........]"
        for (int c = 1; c <= 32; ++c) {
            if (!(shown >> (c - 1) & 1)) continue;
            std::string line = number(c, 3) + " ";
            if (!(heard >> (c - 1) & 1)) {
                line += "muted";
            } else if (limit >= line.size() + 3) {
                // The check above keeps this unsigned subtraction from wrapping. With 80 columns,
                // 79 - 4 - 2 is 73, held to 60.
                const std::size_t width = std::min<std::size_t>(limit - line.size() - 2, 60);
                const std::size_t full = std::size_t(std::lround(filled(levels[std::size_t(c - 1)]) * double(width)));
                line += "[" + std::string(full, '#') + std::string(width - full, '.') + "]";
            }
            if (line.size() > limit) line.resize(limit);
            out.push_back(line);
        }
        return out;
    }
    // "  1 #  2 +  3 .  4 -": eight steps of level, a space for silence.
    static constexpr char steps[] = " .:-=+*#";
    std::string line;
    for (int c = 1; c <= 32; ++c) {
        if (!(shown >> (c - 1) & 1)) continue;
        char mark = 'm';
        // A full level gives 8, held to 7, the last mark.
        if (heard >> (c - 1) & 1) mark = steps[std::min<std::size_t>(std::size_t(filled(levels[std::size_t(c - 1)]) * 8), 7)];
        std::string entry = number(c, 3) + " " + mark;
        if (line.size() + entry.size() > limit && !line.empty()) {
            // The channels left are dropped; the line begun is still added after the loop.
            if (int(out.size()) + 1 == lines) break;
            out.push_back(line);
            line.clear();
        }
        line += entry;
    }
    if (!line.empty()) out.push_back(line.substr(0, limit));
    return out;
}

}  // namespace play
