/*
 * Keeps one line on stderr up to date by returning to its start, writing over it and erasing the
 * rest, and wipes it at the end.
 */
#include "tools/render/progress.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace render {

void Progress::redraw(double seconds, double total) {
    auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    drawn_ = true;
    if (total > 0) {
        constexpr int width = 30;
        double done = std::clamp(seconds / total, 0.0, 1.0);
        std::string bar(std::size_t(done * width), '#');
        bar.resize(width, '.');
        double elapsed = std::chrono::duration<double>(now - start_).count();
        // Scales the time spent by the share to go: 10 s at a quarter done gives 10 * 0.75 / 0.25
        // = 30. The threshold also keeps the division from zero.
        std::string left = done > 0.01 ? std::to_string(int(elapsed * (1 - done) / done + 0.5)) + " s left" : "";
        std::fprintf(stderr, "\r[%s] %3d%%  %.1f / %.1f s  %s\033[K", bar.c_str(), int(done * 100), seconds, total,
                     left.c_str());
    } else {
        std::fprintf(stderr, "\rrendering  %.1f s\033[K", seconds);
    }
    std::fflush(stderr);
}

void Progress::finish() {
    if (!enabled_ || !drawn_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    // A second finish then does nothing.
    drawn_ = false;
}

}  // namespace render
