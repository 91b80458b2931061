#include "wav_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace face {

namespace {

constexpr uint32_t headerBytes = 44;
constexpr uint16_t channels = 2, bitsPerPoint = 16;
constexpr uint32_t bytesPerFrame = channels * bitsPerPoint / 8;

void put16(uint8_t* at, uint16_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}
void put32(uint8_t* at, uint32_t v) {
    put16(at, uint16_t(v));
    put16(at + 2, uint16_t(v >> 16));
}

}  // namespace

WavImage::WavImage(int rate, uint64_t framesExpected) : rate_(rate), bytes_(headerBytes) {
    bytes_.reserve(std::size_t(headerBytes + framesExpected * bytesPerFrame));
}

void WavImage::put(const float* frames, std::size_t count) {
    const std::size_t at = bytes_.size();
    bytes_.resize(at + count * bytesPerFrame);
    uint8_t* to = bytes_.data() + at;
    for (std::size_t i = 0; i < channels * count; ++i) {
        const auto point = int16_t(std::lrint(std::clamp(frames[i], -1.0f, 1.0f) * 32767.0f));
        put16(to + 2 * i, uint16_t(point));
    }
}

const std::vector<uint8_t>& WavImage::finish() {
    const uint32_t data = uint32_t(bytes_.size() - headerBytes);
    uint8_t* h = bytes_.data();
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);  // integer PCM
    put16(h + 22, channels);
    put32(h + 24, uint32_t(rate_));
    put32(h + 28, uint32_t(rate_) * bytesPerFrame);
    put16(h + 32, bytesPerFrame);
    put16(h + 34, bitsPerPoint);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data);
    return bytes_;
}

}  // namespace face
