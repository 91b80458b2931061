// Stereo float frames from one rate to another: a polyphase windowed-sinc
// filter (Kaiser window) whose cut-off is the lower of the two rates'
// Nyquist frequencies. The usual rates are exact fractions of the card's
// (44,100 / 41,160 = 15/14, 48,000 / 41,160 = 400/343), so every output
// frame takes one of a few hundred precomputed rows of taps; a ratio with
// more phases than a table holds takes its taps between two of 4,096 rows.
//
// Plain C++ without the host's libraries, so that every front end converts
// alike; the loops are written so that a compiler vectorises them without
// reordering a sum, and the same frames give the same bytes on any
// processor. Deterministic: the output depends only on the input and the
// two rates, not on how the input is cut into calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace audio {

class Resampler {
public:
    // With `tableLater`, the filter's rows (a millisecond's work at 48 kHz)
    // are left for buildTable() to compute, as on a thread that converts
    // while the caller goes on; every conversion needs them.
    Resampler(int fromRate, int toRate, bool tableLater = false);
    void buildTable();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // False for a rate that is not positive.
    bool ok() const { return up_ != 0; }
    // Feeds interleaved frames and returns what is ready at the new rate.
    const std::vector<float>& convert(const float* frames, std::size_t count);
    // The frames still held back by the filter: the output then holds
    // exactly input frames x toRate / fromRate (rounded down).
    const std::vector<float>& flush();

    // The same conversion a stretch at a time, in any order and from any
    // number of threads at once: output frames [first, first + count) into
    // `out`, from `in`, which holds the input frames from `inFirst` on (at
    // least those from firstInputOf(first) to endInputOf(first + count - 1);
    // frames before 0 and after the input's end are silence).
    void convertBlock(const float* in, int64_t inFirst, uint64_t first, std::size_t count, float* out) const;
    // The first input frame that output frame `output` reads, and the frame
    // after its last.
    int64_t firstInputOf(uint64_t output) const { return int64_t(output * down_ / up_) - taps_ / 2 + 1; }
    int64_t endInputOf(uint64_t output) const { return int64_t(output * down_ / up_) + taps_ / 2 + 1; }
    // The first output frame whose time is at or after input frame `input`.
    uint64_t firstOutputFrom(uint64_t input) const { return (input * up_ + down_ - 1) / down_; }
    // The output frames of a whole conversion of `input` frames.
    uint64_t outputFrames(uint64_t input) const { return input * up_ / down_; }

    // The filter's taps per output frame, for the figures and the tests.
    int taps() const { return taps_; }
    // The output frames that convert() has not given yet for the input so
    // far: what the filter holds back until input after it arrives.
    std::size_t heldBack() const;

private:
    void produce(uint64_t outputLimit);
    void dropConsumed();

    uint32_t up_ = 0, down_ = 0;  // output frames per `down_` input frames: toRate : fromRate in lowest terms
    int taps_ = 0;                // a multiple of 16
    bool interpolated_ = false;   // phases between table rows
    uint32_t rows_ = 0;
    // Row r: the taps for the phase r / rows_ of the way from one input
    // frame to the next, each written twice (left, right) to match the
    // interleaved frames.
    std::vector<float> table_;
    // Input frames from absolute frame `first_` on (negative: the silence
    // before the first frame).
    std::vector<float> in_;
    int64_t first_ = 0;
    uint64_t framesIn_ = 0;
    uint64_t produced_ = 0;  // output frames so far
    uint64_t base_ = 0;      // the input frame at or before the next output frame's time
    uint32_t phase_ = 0;     // and how far past it, in 1 / up_ of a frame
    std::vector<float> out_;
};

}  // namespace audio
