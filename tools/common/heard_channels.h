// The channels in the card's mix: channel c plays on voice c - 1, and a
// voice left out of the mix still takes every write, so a muted channel's
// commands act as always. Both tools set the mix this one way.
#pragma once

#include <cstdint>

#include "emu/gf1_card.h"

namespace tools {

// Bit c - 1 of `heard` set for each channel c in the mix.
inline void hearChannels(emu::Gf1Card& card, uint32_t heard) {
    for (int voice = 0; voice < emu::Gf1Card::voiceCount; ++voice) card.setMuted(voice, !(heard >> voice & 1));
}

}  // namespace tools
