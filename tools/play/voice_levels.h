// How loud each of the card's voices plays now, read from its registers and
// the sample ahead of it in card memory: the volume (the chip's logarithmic
// law) times the largest point of the next stretch it plays. Asked only
// while the meters are shown; it reads the card and changes nothing.
#pragma once

#include "emu/gf1_card.h"
#include "tools/play/meters.h"

namespace play {

// Voice v's level at v, 0 to 1; 0 for a voice whose address generator
// stands (a stopped voice sends out one point, no sound) and for voices at
// or past `voices`, which the card does not play.
Levels voiceLevels(const emu::Gf1Card& card, unsigned voices);

}  // namespace play
