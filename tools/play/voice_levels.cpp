#include "tools/play/voice_levels.h"

#include <algorithm>
#include <cstdlib>

namespace play {

namespace {

// The points looked at ahead of the position: about 1.5 ms at the card's
// rate for a note at its sample's own rate, enough for a bass wave's peak.
constexpr int pointsAhead = 64;

float level(const emu::Gf1Voice& voice, emu::Gf1Memory memory) {
    const emu::Gf1Counter& address = voice.address;
    if (!address.running()) return 0;
    emu::Gf1Voice probe = voice;
    const int32_t step = address.backward() ? -emu::Gf1Fixed::one : emu::Gf1Fixed::one;
    int32_t peak = 0;
    for (int k = 0; k < pointsAhead; ++k) {
        const int64_t at = int64_t(address.position) + int64_t(k) * step;
        if (k > 0 && (address.backward() ? at < int64_t(address.low) : at > int64_t(address.high))) break;
        probe.address.position = uint32_t(at) & emu::Gf1Fixed::positionMask;
        peak = std::max(peak, std::abs(emu::gf1VoicePoint(probe, memory)));
    }
    const double fullScale = double(voice.sixteenBit() ? 32768 : 128) * emu::Gf1Fixed::one;
    return float(emu::gf1Amplitude(voice.volume.position) * double(peak) / fullScale);
}

}  // namespace

Levels voiceLevels(const emu::Gf1Card& card, unsigned voices) {
    Levels levels{};
    const unsigned count = std::min<unsigned>(voices, emu::Gf1Card::voiceCount);
    for (unsigned v = 0; v < count; ++v) levels[v] = level(card.voice(int(v)), card.voiceMemory());
    return levels;
}

}  // namespace play
