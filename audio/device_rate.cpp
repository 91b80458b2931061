/*
 * Turns device-rate requests into card-rate ones: an SDL callback counts the frames wanted, and a
 * loop serves them from converted leftovers, calling the card's callback and the resampler again
 * whenever these run out.
 */
#include "audio/device_rate.h"

#include <algorithm>
#include <cstring>

namespace audio {

DeviceRate::DeviceRate(int cardRate, int deviceRate, SDL_AudioCallback fill, void* userdata)
    : resampler_(cardRate, deviceRate), cardRate_(cardRate), deviceRate_(deviceRate), cardFill_(fill),
      userdata_(userdata) {}

void DeviceRate::fill(void* self, uint8_t* stream, int bytes) {
    static_cast<DeviceRate*>(self)->fill(reinterpret_cast<float*>(stream), std::size_t(bytes) / (2 * sizeof(float)));
}

// The card is asked for about what the device's frames take, the
// converter's hold-back aside; what comes out beyond them waits for the
// next call.
void DeviceRate::fill(float* out, std::size_t frames) {
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t ready = (ready_.size() - readAt_) / 2;
        if (ready > 0) {
            const std::size_t n = std::min(ready, frames - done);
            std::memcpy(out + 2 * done, ready_.data() + readAt_, 2 * n * sizeof(float));
            readAt_ += 2 * n;
            done += n;
            continue;
        }
        ready_.clear();
        readAt_ = 0;
        // For 1024 frames from 44100 to 48000 Hz this asks for 1024 * 44100 / 48000 + 1 = 941. The
        // floor of 64 keeps a few missing frames from taking many tiny rounds while the converter
        // holds frames back.
        const std::size_t ask =
            std::max<std::size_t>(64, (frames - done) * std::size_t(cardRate_) / std::size_t(deviceRate_) + 1);
        card_.resize(2 * ask);
        cardFill_(userdata_, reinterpret_cast<uint8_t*>(card_.data()), int(card_.size() * sizeof(float)));
        const auto& converted = resampler_.convert(card_.data(), ask);
        ready_.assign(converted.begin(), converted.end());
    }
}

}  // namespace audio
