// A one-line progress display on stderr, redrawn at most ten times a second:
// with the length known, a bar, the percentage and the time left.
#pragma once

#include <chrono>

namespace render {

class Progress {
public:
    explicit Progress(bool enabled) : enabled_(enabled), start_(std::chrono::steady_clock::now()) {}
    // `seconds` of music done; `total` 0 when the end is not known. Asked
    // many times a second of music, so the quiet case is inline.
    void update(double seconds, double total) {
        if (enabled_) redraw(seconds, total);
    }
    void finish();

private:
    void redraw(double seconds, double total);

    bool enabled_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace render
