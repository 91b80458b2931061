// The card's frames for a sound device that runs at another rate: the
// device's callback is answered from the card's, through the project's
// converter (audio/resampler.h), so muzak-play and the launcher sound on
// such a device as muzak-render writes at that rate.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/resampler.h"

namespace audio {

class DeviceRate {
public:
    // `fill` and `userdata`: the callback that gives frames at `cardRate`.
    DeviceRate(int cardRate, int deviceRate, SDL_AudioCallback fill, void* userdata);
    // An SDL callback for the device: `self` is the DeviceRate.
    static void fill(void* self, uint8_t* stream, int bytes);
    // Exactly `frames` interleaved stereo frames at the device's rate.
    void fill(float* out, std::size_t frames);

private:
    Resampler resampler_;
    int cardRate_, deviceRate_;
    SDL_AudioCallback cardFill_;
    void* userdata_;
    std::vector<float> card_;   // frames asked of the card's callback
    std::vector<float> ready_;  // converted frames not handed out yet
    std::size_t readAt_ = 0;
};

}  // namespace audio
