// A one-line progress display on stderr, redrawn at most ten times a second.
#pragma once

#include <chrono>

namespace render {

class Progress {
public:
    explicit Progress(bool enabled) : enabled_(enabled) {}
    // `seconds` of music done; `total` 0 when the end is not known yet.
    void update(double seconds, double total);
    void finish();

private:
    bool enabled_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace render
