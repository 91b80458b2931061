// The bytes of a WAV file apart from any file: its header and its points
// from float frames, stereo. muzak-render's writer (audio/sound_file.h) and
// the page's in-memory file both take them from here, so the same frames
// give the same bytes in both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/sound_formats.h"

namespace audio {

// How the header counts the data: in 32 bits (the canonical 44 bytes), in
// RF64's ds64 chunk of 64-bit sizes, or as "unknown" for a stream whose end
// is not known when the header goes out.
enum class WavSizes { riff, rf64, stream };

inline uint32_t wavFrameBytes(Depth depth) { return 2 * depthName(depth).bytes; }

// The header for `dataBytes` of points of `depth` at `rate` Hz.
std::vector<uint8_t> wavHeader(WavSizes sizes, int rate, Depth depth, uint64_t dataBytes);

// `count` interleaved left/right frames as points of `depth`, little-endian,
// into `to` (any alignment): clamped to -1..1, then the integer points
// scaled to 32767 or 8388607 and rounded to the nearest (ties to even, as
// libsndfile's lrint rounds).
void wavPoints(Depth depth, const float* frames, std::size_t count, char* to);

}  // namespace audio
