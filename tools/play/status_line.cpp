#include "tools/play/status_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace play {

std::string minutesAndSeconds(double seconds) {
    long whole = std::max(0L, long(std::floor(seconds)));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

std::string statusLine(const Status& s) {
    char where[64];
    if (s.order < 0)
        std::snprintf(where, sizeof where, "order -/%u  pattern -  row -", s.orders);
    else
        std::snprintf(where, sizeof where, "order %d/%u  pattern %d  row %d", s.order, s.orders, s.pattern, s.row);
    std::string line = where;
    line += "  " + minutesAndSeconds(s.seconds);
    if (s.length > 0) {
        line += " / " + minutesAndSeconds(s.length);
        constexpr int width = 20;
        int filled = int(std::clamp(s.seconds / s.length, 0.0, 1.0) * width);
        line += "  [" + std::string(std::size_t(filled), '#') + std::string(std::size_t(width - filled), '.') + "]";
    }
    if (s.pass > 1) line += "  pass " + std::to_string(s.pass);
    return line;
}

}  // namespace play
