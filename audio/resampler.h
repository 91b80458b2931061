// Stereo float frames from one rate to another (libsamplerate's
// band-limited sinc converter). Deterministic: the same input gives the same
// output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SRC_STATE_tag;

namespace audio {

class Resampler {
public:
    Resampler(int fromRate, int toRate);
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;
    ~Resampler();

    bool ok() const { return state_ != nullptr; }
    // Feeds interleaved frames and returns what is ready at the new rate.
    const std::vector<float>& convert(const float* frames, std::size_t count);
    // The frames still held back by the filter: the output then holds
    // exactly input frames x toRate / fromRate.
    const std::vector<float>& flush();

private:
    void process(const float* frames, std::size_t count, bool last);
    SRC_STATE_tag* state_ = nullptr;
    int fromRate_, toRate_;
    uint64_t framesIn_ = 0, framesOut_ = 0;
    std::vector<float> out_;
};

}  // namespace audio
