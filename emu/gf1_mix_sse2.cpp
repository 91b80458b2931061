// The mix loops four frames at a time with SSE2. Per lane they do the float
// operations of the portable loops (gf1_mix_portable.cpp) in the same order,
// so the output is the same to the bit.
#include "emu/gf1_mix.h"

#if defined(__SSE2__) && !defined(MUZAK_NO_SSE2)

#include <emmintrin.h>

namespace emu {

namespace {

// The two bytes of an 8-bit point and the one after it, s0 low and s1 high
// (card memory keeps a copy of byte 0 after its top for the last point).
inline int wordAt(Gf1Memory memory, uint32_t position) {
    uint16_t w;
    std::memcpy(&w, memory + (position >> Gf1Fixed::fractionBits), sizeof w);
    return int(w);
}

inline void addPoints(float* left, float* right, __m128 points, __m128 l, __m128 r) {
    _mm_storeu_ps(left, _mm_add_ps(_mm_loadu_ps(left), _mm_mul_ps(points, l)));
    _mm_storeu_ps(right, _mm_add_ps(_mm_loadu_ps(right), _mm_mul_ps(points, r)));
}

// gf1Interpolate for four frames in one multiply-add of 16-bit pairs:
// (s0, s1 - s0) x (512, fraction).
uint32_t run8(Gf1Memory memory, uint32_t position, uint32_t step, float* __restrict left, float* __restrict right,
              std::size_t frames, float l, float r) {
    const __m128 leftGain = _mm_set1_ps(l), rightGain = _mm_set1_ps(r);
    const __m128i fractionMask = _mm_set1_epi32(int32_t(Gf1Fixed::fractionMask));
    const __m128i unit = _mm_set1_epi32(Gf1Fixed::one);
    const __m128i step4 = _mm_set1_epi32(int32_t(4 * step));
    __m128i positions = _mm_setr_epi32(int32_t(position), int32_t(position + step), int32_t(position + 2 * step),
                                       int32_t(position + 3 * step));
    std::size_t f = 0;
    for (; f + 4 <= frames; f += 4) {
        __m128i words = _mm_cvtsi32_si128(wordAt(memory, position));
        words = _mm_insert_epi16(words, wordAt(memory, position + step), 1);
        words = _mm_insert_epi16(words, wordAt(memory, position + 2 * step), 2);
        words = _mm_insert_epi16(words, wordAt(memory, position + 3 * step), 3);
        __m128i s0 = _mm_srai_epi16(_mm_slli_epi16(words, 8), 8), s1 = _mm_srai_epi16(words, 8);
        __m128i samples = _mm_unpacklo_epi16(s0, _mm_sub_epi16(s1, s0));
        __m128i weights = _mm_or_si128(_mm_slli_epi32(_mm_and_si128(positions, fractionMask), 16), unit);
        position += 4 * step;
        positions = _mm_add_epi32(positions, step4);
        addPoints(left + f, right + f, _mm_cvtepi32_ps(_mm_madd_epi16(samples, weights)), leftGain, rightGain);
    }
    return gf1PortableMix().run8(memory, position, step, left + f, right + f, frames - f, l, r);
}

// 16-bit points do not fit the 16-bit multiply: four are fetched one by one,
// then scaled and added together.
uint32_t run16(Gf1Memory memory, uint32_t position, uint32_t step, float* __restrict left, float* __restrict right,
               std::size_t frames, float l, float r) {
    const __m128 leftGain = _mm_set1_ps(l), rightGain = _mm_set1_ps(r);
    std::size_t f = 0;
    for (; f + 4 <= frames; f += 4) {
        int32_t p0 = gf1Point16(memory, position), p1 = gf1Point16(memory, position + step);
        int32_t p2 = gf1Point16(memory, position + 2 * step), p3 = gf1Point16(memory, position + 3 * step);
        position += 4 * step;
        addPoints(left + f, right + f, _mm_cvtepi32_ps(_mm_setr_epi32(p0, p1, p2, p3)), leftGain, rightGain);
    }
    return gf1PortableMix().run16(memory, position, step, left + f, right + f, frames - f, l, r);
}

// Eight samples above the knee; a mask of them.
inline int aboveKnee(const float* at) {
    const __m128 signBit = _mm_set1_ps(-0.0f), knee = _mm_set1_ps(gf1SoftKnee);
    __m128 loudest = _mm_max_ps(_mm_andnot_ps(signBit, _mm_loadu_ps(at)), _mm_andnot_ps(signBit, _mm_loadu_ps(at + 4)));
    return _mm_movemask_ps(_mm_cmpgt_ps(loudest, knee));
}

// The mix first; where some of it reaches above the knee, a second pass
// bends the groups of eight samples that do, one sample at a time.
void mixDown(float* left, float* right, float offsetLeft, float offsetRight, float gain, float* out,
             std::size_t frames) {
    const __m128 g = _mm_set1_ps(gain), signBit = _mm_set1_ps(-0.0f);
    const __m128 offsetL = _mm_set1_ps(offsetLeft), offsetR = _mm_set1_ps(offsetRight);
    __m128 loudestLanes = _mm_setzero_ps();
    std::size_t f = 0;
    for (; f + 4 <= frames; f += 4) {
        __m128 l = _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(left + f), offsetL), g);
        __m128 r = _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(right + f), offsetR), g);
        _mm_storeu_ps(left + f, _mm_setzero_ps());
        _mm_storeu_ps(right + f, _mm_setzero_ps());
        loudestLanes = _mm_max_ps(loudestLanes, _mm_max_ps(_mm_andnot_ps(signBit, l), _mm_andnot_ps(signBit, r)));
        _mm_storeu_ps(out + 2 * f, _mm_unpacklo_ps(l, r));
        _mm_storeu_ps(out + 2 * f + 4, _mm_unpackhi_ps(l, r));
    }
    gf1PortableMix().mixDown(left + f, right + f, offsetLeft, offsetRight, gain, out + 2 * f, frames - f);
    if (_mm_movemask_ps(_mm_cmpgt_ps(loudestLanes, _mm_set1_ps(gf1SoftKnee))) == 0) return;
    for (std::size_t i = 0; i < 2 * f; i += 8)
        if (aboveKnee(out + i) != 0)
            for (std::size_t k = i; k < i + 8; ++k) out[k] = gf1SoftLimit(out[k]);
}

// Two frames a store.
void level(float* out, std::size_t frames, float l, float r) {
    const __m128 pair = _mm_setr_ps(l, r, l, r);
    std::size_t f = 0;
    for (; f + 2 <= frames; f += 2) _mm_storeu_ps(out + 2 * f, pair);
    gf1PortableMix().level(out + 2 * f, frames - f, l, r);
}

void addLevel(float* __restrict left, float* __restrict right, std::size_t frames, float l, float r) {
    const __m128 levelL = _mm_set1_ps(l), levelR = _mm_set1_ps(r);
    std::size_t f = 0;
    for (; f + 4 <= frames; f += 4) {
        _mm_storeu_ps(left + f, _mm_add_ps(_mm_loadu_ps(left + f), levelL));
        _mm_storeu_ps(right + f, _mm_add_ps(_mm_loadu_ps(right + f), levelR));
    }
    gf1PortableMix().addLevel(left + f, right + f, frames - f, l, r);
}

const Gf1MixLoops sse2{run8, run16, mixDown, level, addLevel};

}  // namespace

const Gf1MixLoops* gf1Sse2Mix() { return &sse2; }

}  // namespace emu

#else

namespace emu {
const Gf1MixLoops* gf1Sse2Mix() { return nullptr; }
}  // namespace emu

#endif
