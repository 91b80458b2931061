// A render of the GF1 card held against the reference voice
// (emu/gf1_voice.h), frame by frame: the card fuzzer does it on every render
// of its programs, the card's tests on a table of voice situations.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "emu/gf1_card.h"

namespace fuzz {

// Renders `frames` frames of `card` into `out` (resized to them) and checks
// them against the voices as they were before, stepped one frame at a time
// by gf1VoiceFrame(): each output frame must be what those frames send out,
// mixed by the volume and pan laws in double precision and bent by the soft
// limit, within what float rounding of that sum can account for; and every
// voice after the render must equal the reference's, bit for bit. Returns
// an empty string, or the first difference.
std::string renderAgainstReference(emu::Gf1Card& card, std::vector<float>& out, std::size_t frames);

// Where two cards' voices differ ("" where they do not).
std::string voicesDiffer(const emu::Gf1Card& a, const emu::Gf1Card& b);

}  // namespace fuzz
