#include "audio/resampler.h"

#include <SDL.h>

namespace audio {

Resampler::Resampler(int fromRate, int toRate)
    : stream_(SDL_NewAudioStream(AUDIO_F32SYS, 2, fromRate, AUDIO_F32SYS, 2, toRate)),
      fromRate_(fromRate),
      toRate_(toRate) {}

Resampler::~Resampler() {
    if (stream_) SDL_FreeAudioStream(stream_);
}

const std::vector<float>& Resampler::convert(const float* frames, std::size_t count) {
    out_.clear();
    SDL_AudioStreamPut(stream_, frames, int(count * 2 * sizeof(float)));
    framesIn_ += count;
    drain(out_);
    return out_;
}

// SDL's flush does not give back what its filter holds at the end, so the
// end is pushed out with silence and cut where the input ended.
const std::vector<float>& Resampler::flush() {
    out_.clear();
    const uint64_t total = framesIn_ * uint64_t(toRate_) / uint64_t(fromRate_);
    const std::vector<float> silence(2 * 1024, 0.0f);
    for (int rounds = 0; framesOut_ < total && rounds < 64; ++rounds) {
        SDL_AudioStreamPut(stream_, silence.data(), int(silence.size() * sizeof(float)));
        drain(out_);
    }
    if (framesOut_ > total) {
        out_.resize(out_.size() - 2 * std::size_t(framesOut_ - total));
        framesOut_ = total;
    }
    return out_;
}

void Resampler::drain(std::vector<float>& into) {
    int bytes = SDL_AudioStreamAvailable(stream_);
    if (bytes <= 0) return;
    std::size_t at = into.size();
    into.resize(at + std::size_t(bytes) / sizeof(float));
    int got = SDL_AudioStreamGet(stream_, into.data() + at, bytes);
    into.resize(at + std::size_t(got > 0 ? got : 0) / sizeof(float));
    framesOut_ += uint64_t(into.size() - at) / 2;
}

}  // namespace audio
