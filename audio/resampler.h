// Stereo float frames from one rate to another (SDL's audio stream, which
// filters with a windowed sinc). Deterministic: the same input gives the
// same output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct _SDL_AudioStream;

namespace audio {

class Resampler {
public:
    Resampler(int fromRate, int toRate);
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;
    ~Resampler();

    bool ok() const { return stream_ != nullptr; }
    // Feeds interleaved frames and returns what is ready at the new rate.
    const std::vector<float>& convert(const float* frames, std::size_t count);
    // The frames still held back by the filter: the output then holds
    // exactly input frames x toRate / fromRate.
    const std::vector<float>& flush();

private:
    void drain(std::vector<float>& into);
    _SDL_AudioStream* stream_ = nullptr;
    int fromRate_, toRate_;
    uint64_t framesIn_ = 0, framesOut_ = 0;
    std::vector<float> out_;
};

}  // namespace audio
