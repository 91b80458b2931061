/*
 * Frames become a WAV file in one growing byte vector: the constructor leaves room for the header,
 * put appends the converted points, and finish writes the header over that room once the length is
 * known.
 */
#include "wav_image.h"

#include <algorithm>

#include "audio/wav_bytes.h"

namespace face {

namespace {

constexpr audio::Depth depth = audio::Depth::pcm16;
const std::size_t headerBytes = audio::wavHeader(audio::WavSizes::riff, 0, depth, 0).size();
const uint32_t frameBytes = audio::wavFrameBytes(depth);

}  // namespace

WavImage::WavImage(int rate, uint64_t framesExpected) : rate_(rate), bytes_(headerBytes) {
    // The reserve only saves reallocations; more frames than expected still fit, since put
    // resizes.
    bytes_.reserve(std::size_t(headerBytes + framesExpected * frameBytes));
}

void WavImage::put(const float* frames, std::size_t count) {
    const std::size_t at = bytes_.size();
    bytes_.resize(at + count * frameBytes);
    audio::wavPoints(depth, frames, count, reinterpret_cast<char*>(bytes_.data() + at));
}

const std::vector<uint8_t>& WavImage::finish() {
    const std::vector<uint8_t> header = audio::wavHeader(audio::WavSizes::riff, rate_, depth, bytes_.size() - headerBytes);
    std::copy(header.begin(), header.end(), bytes_.begin());
    return bytes_;
}

}  // namespace face
