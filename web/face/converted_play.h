// The play at another rate than the card's, where a browser refuses an
// AudioContext at 41,160 Hz: the card's frames through the tools' own
// converter (audio/resampler.h), as muzak-render --rate converts them.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "audio/resampler.h"
#include "block_play.h"

namespace face {

class ConvertedPlay {
public:
    explicit ConvertedPlay(BlockPlay& player) : player_(player) {}

    // 0 or the card's rate: no conversion.
    void setRate(int rate);
    int rate() const { return rate_; }
    // `frames` frames at the output rate, planar.
    void play(float* left, float* right, std::size_t frames);
    // After a move the conversion starts again, as a render from there does.
    void restart();

private:
    BlockPlay& player_;
    int rate_ = 0;
    std::unique_ptr<audio::Resampler> converter_;
    std::vector<float> ready_;  // converted, interleaved, not yet handed out
    std::size_t read_ = 0;
    std::vector<float> left_, right_, card_;
};

}  // namespace face
