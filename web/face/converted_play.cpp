/*
 * Hands out the player's sound at the output rate. Without a converter play() passes straight
 * through; otherwise it pulls blocks of 256 card frames, converts them, and keeps what a call does
 * not take for the next. Those leftovers belong to the old place, so restart() must follow a move.
 */
#include "converted_play.h"

#include <algorithm>
#include <cmath>

namespace face {

namespace {

constexpr std::size_t cardBlock = 256;

}  // namespace

void ConvertedPlay::setRate(int rate) {
    // The card's own rate is stored as 0, so restart() makes no converter for it.
    rate_ = rate == int(std::lround(player_.frameRate())) ? 0 : rate;
    restart();
}

void ConvertedPlay::restart() {
    converter_ = rate_ ? std::make_unique<audio::Resampler>(int(std::lround(player_.frameRate())), rate_) : nullptr;
    ready_.clear();
    read_ = 0;
}

void ConvertedPlay::play(float* left, float* right, std::size_t frames) {
    if (!converter_) return player_.play(left, right, frames);
    // Paused, or after the fade: silence, and the conversion stands where it
    // is, to go on where the sound does.
    if (player_.mix().paused || player_.finished()) {
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
        return;
    }
    std::size_t done = 0;
    while (done < frames) {
        if (read_ < ready_.size()) {
            // read_ counts floats, two to a frame.
            const std::size_t n = std::min((ready_.size() - read_) / 2, frames - done);
            for (std::size_t f = 0; f < n; ++f) {
                left[done + f] = ready_[read_ + 2 * f];
                right[done + f] = ready_[read_ + 2 * f + 1];
            }
            read_ += 2 * n;
            done += n;
            continue;
        }
        left_.resize(cardBlock);
        right_.resize(cardBlock);
        card_.resize(2 * cardBlock);
        player_.play(left_.data(), right_.data(), cardBlock);
        for (std::size_t f = 0; f < cardBlock; ++f) {
            card_[2 * f] = left_[f];
            card_[2 * f + 1] = right_[f];
        }
        // At 48,000 Hz a block of 256 frames makes about 299, so a request may need several blocks
        // or part of one.
        ready_ = converter_->convert(card_.data(), cardBlock);
        read_ = 0;
    }
}

}  // namespace face
