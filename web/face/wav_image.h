// A WAV file built in memory, as muzak-render writes one at the card's rate:
// the canonical 44-byte header and 16-bit points, both from the writer's own
// audio/wav_bytes.h, so that the same frames give the same bytes here and
// there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/host/timeline.h"

namespace face {

class WavImage final : public host::FrameSink {
public:
    explicit WavImage(int rate, uint64_t framesExpected = 0);
    void put(const float* frames, std::size_t count) override;
    // The file, its sizes filled in.
    const std::vector<uint8_t>& finish();

private:
    int rate_;
    std::vector<uint8_t> bytes_;
};

}  // namespace face
