#include "audio/resampler.h"

#include <SDL.h>

namespace audio {

Resampler::Resampler(int fromRate, int toRate)
    : stream_(SDL_NewAudioStream(AUDIO_F32SYS, 2, fromRate, AUDIO_F32SYS, 2, toRate)) {}

Resampler::~Resampler() {
    if (stream_) SDL_FreeAudioStream(stream_);
}

const std::vector<float>& Resampler::convert(const float* frames, std::size_t count) {
    SDL_AudioStreamPut(stream_, frames, int(count * 2 * sizeof(float)));
    return drain();
}

const std::vector<float>& Resampler::flush() {
    SDL_AudioStreamFlush(stream_);
    return drain();
}

const std::vector<float>& Resampler::drain() {
    int bytes = SDL_AudioStreamAvailable(stream_);
    out_.resize(std::size_t(bytes) / sizeof(float));
    if (bytes > 0) {
        int got = SDL_AudioStreamGet(stream_, out_.data(), bytes);
        out_.resize(std::size_t(got > 0 ? got : 0) / sizeof(float));
    }
    return out_;
}

}  // namespace audio
