// The GF1's sample fetch and mix: the point at a voice's position, and the
// loops that add a voice's points into the mix and bring the mix down to
// interleaved output. The sets of loops give the same bytes: a portable one,
// one written with SSE2 (gf1_mix_sse2.cpp) and its AVX2 variant
// (gf1_mix_avx2.cpp), chosen when the card is built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace emu {

// Positions are 20.9 fixed point: 20 bits of byte (8-bit data) or point
// (16-bit data) address and 9 bits of fraction, 29 bits in all.
namespace Gf1Fixed {
constexpr int fractionBits = 9;
constexpr int32_t one = 1 << fractionBits;
constexpr uint32_t fractionMask = uint32_t(one) - 1;
constexpr uint32_t addressBits = 20;
constexpr uint32_t memorySize = 1u << addressBits;  // card memory, 1 MB
constexpr uint32_t addressMask = memorySize - 1;
constexpr uint32_t positionMask = (memorySize << fractionBits) - 1;
// The frequency control register counts 1/1024 points per frame, one bit
// finer than a position.
constexpr int frequencyShift = 1;
}  // namespace Gf1Fixed

// Card memory as the mix reads it: 1 MB and, after the last byte, a copy of
// the first, so that the point after the top is read without a wrap; then
// room for a 16-byte load from the last byte.
using Gf1Memory = const uint8_t*;
constexpr uint32_t gf1MemoryPadding = 16;

// 16-bit data: the voice counts in points; bits 0..16 of the point number
// are doubled inside its 256 KB bank.
inline uint32_t gf1Address16(uint32_t point) { return (point & 0xC0000) | ((point & 0x1FFFF) << 1); }

// The chip's interpolation: linear from the point at the position towards
// the point physically after it (at a loop end too), in units of 1/512 of a
// sample step.
inline int32_t gf1Interpolate(int32_t s0, int32_t s1, uint32_t position) {
    return s0 * Gf1Fixed::one + (s1 - s0) * int32_t(position & Gf1Fixed::fractionMask);
}

inline int32_t gf1Point8(Gf1Memory memory, uint32_t position) {
    const uint8_t* at = memory + (position >> Gf1Fixed::fractionBits);
    return gf1Interpolate(int8_t(at[0]), int8_t(at[1]), position);
}

inline int32_t gf1Point16(Gf1Memory memory, uint32_t position) {
    auto sample = [memory](uint32_t point) {
        uint32_t a = gf1Address16(point & Gf1Fixed::addressMask);
        return int32_t(int16_t(memory[a] | memory[(a + 1) & Gf1Fixed::addressMask] << 8));
    };
    uint32_t n = position >> Gf1Fixed::fractionBits;
    return gf1Interpolate(sample(n), sample(n + 1), position);
}

// A point as -1..1: 8-bit points span 128 x 512 units, 16-bit ones 32768 x 512.
constexpr float gf1PointScale8 = 1.0f / (128.0f * Gf1Fixed::one);
constexpr float gf1PointScale16 = 1.0f / (32768.0f * Gf1Fixed::one);

// Above the knee the mix bends smoothly towards full scale instead of
// clipping; up to it, it stays as it is. One definition for every set of
// loops (gf1_mix_portable.cpp), so that all bend alike.
constexpr float gf1SoftKnee = 0.5f;
float gf1SoftLimit(float x);

struct Gf1MixLoops {
    // `frames` points of a voice, from `position` on by `step` (two's
    // complement when backward) with no bound between: each point x l is
    // added to left[f], x r to right[f]. Returns the position after them.
    uint32_t (*run8)(Gf1Memory memory, uint32_t position, uint32_t step, float* left, float* right,
                     std::size_t frames, float l, float r);
    uint32_t (*run16)(Gf1Memory memory, uint32_t position, uint32_t step, float* left, float* right,
                      std::size_t frames, float l, float r);
    // out[2f] = the soft limit of (left[f] + offsetLeft) x gain, out[2f + 1]
    // likewise for the right. Leaves left and right at 0, ready for the next
    // mix: clearing them as they are read costs less than a pass of its own.
    void (*mixDown)(float* left, float* right, float offsetLeft, float offsetRight, float gain, float* out,
                    std::size_t frames);
    // out[2f] = l, out[2f + 1] = r: the output while the voices only stand.
    void (*level)(float* out, std::size_t frames, float l, float r);
    // left[f] += l, right[f] += r: a voice that stands from a frame on.
    void (*addLevel)(float* left, float* right, std::size_t frames, float l, float r);
};

const Gf1MixLoops& gf1PortableMix();
// The SSE2 loops, or null where the build has none.
const Gf1MixLoops* gf1Sse2Mix();
// The SSE2 loops with an AVX2 8-bit loop, or null where the processor or
// the build has none.
const Gf1MixLoops* gf1Avx2Mix();

}  // namespace emu
