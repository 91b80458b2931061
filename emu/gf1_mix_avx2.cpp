// The 8-bit mix loop and the mix-down eight frames at a time with AVX2,
// taken where the processor has it (the rest is the SSE2 loops'). Four
// frames that move on by at most four points each lie within 16 bytes of
// card memory, eight frames that move on by at most two points each too:
// each half of a register holds such 16 bytes and picks its points out with
// one byte shuffle. Per lane the float operations are those of the portable
// loops, in the same order and without fused multiply-adds, so the output is
// the same to the bit.
#include "emu/gf1_mix.h"

#if defined(__x86_64__) && !defined(MUZAK_NO_SSE2)

#include <immintrin.h>

namespace emu {

namespace {

// The longest forward steps for which the points of frames 0..7 (one
// window), or of frames 0..3 and 4..7 (a window each), and the points after
// them fit in the 16 bytes from the window's first point.
constexpr uint32_t longestStepOneWindow = 2 * Gf1Fixed::one;
constexpr uint32_t longestStep = 4 * Gf1Fixed::one;

// Eight frames' points: `window` holds card memory from byte `from` on, per
// half. The shuffle puts s0 and s1 in the high bytes of a lane's two 16-bit
// halves, which makes them 256 s0 and 256 s1; one multiply-add of 16-bit
// pairs then gives the interpolation, 256 times over, as
// s0 (512 - fraction) + s1 fraction = s0 512 + (s1 - s0) fraction. The
// factor 256 is taken out of the gains, and scaling by a power of two
// changes no float product: 256 x is exact for |x| <= 2^16, and
// (256 x)(g / 256) is the same real number as x g, rounded alike.
__attribute__((target("avx2"))) inline __m256 pointsOfEight(__m256i window, __m256i from, __m256i positions) {
    // Byte 0 of each lane (its point's offset in the window) into bytes 1
    // and 3; bytes 0 and 2 select nothing (0x80) and become zeros.
    const __m256i spread = _mm256_setr_epi8(-128, 0, -128, 0, -128, 4, -128, 4, -128, 8, -128, 8, -128, 12, -128, 12,
                                            -128, 0, -128, 0, -128, 4, -128, 4, -128, 8, -128, 8, -128, 12, -128, 12);
    const __m256i pickPair = _mm256_set1_epi32(int32_t(0x01800080));  // offset d in byte 1, d + 1 in byte 3
    const __m256i fractionMask = _mm256_set1_epi32(int32_t(Gf1Fixed::fractionMask));
    const __m256i unit = _mm256_set1_epi32(Gf1Fixed::one);
    __m256i offsets = _mm256_sub_epi32(_mm256_srli_epi32(positions, Gf1Fixed::fractionBits), from);
    __m256i picks = _mm256_add_epi32(_mm256_shuffle_epi8(offsets, spread), pickPair);
    __m256i samples = _mm256_shuffle_epi8(window, picks);
    __m256i fraction = _mm256_and_si256(positions, fractionMask);
    __m256i weights = _mm256_or_si256(_mm256_slli_epi32(fraction, 16), _mm256_sub_epi32(unit, fraction));
    return _mm256_cvtepi32_ps(_mm256_madd_epi16(samples, weights));
}

__attribute__((target("avx2"))) inline __m128i bytesAt(Gf1Memory memory, uint32_t point) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(memory + point));
}

__attribute__((target("avx2"))) inline void add(float* to, __m256 points, __m256 gain) {
    _mm256_storeu_ps(to, _mm256_add_ps(_mm256_loadu_ps(to), _mm256_mul_ps(points, gain)));
}

__attribute__((target("avx2"))) uint32_t run8(Gf1Memory memory, uint32_t position, uint32_t step,
                                              float* __restrict left, float* __restrict right, std::size_t frames,
                                              float l, float r) {
    if (step > longestStep) return gf1Sse2Mix()->run8(memory, position, step, left, right, frames, l, r);
    const __m256 leftGain = _mm256_set1_ps(l * (1.0f / 256)), rightGain = _mm256_set1_ps(r * (1.0f / 256));
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i step8 = _mm256_set1_epi32(int32_t(8 * step));
    __m256i positions = _mm256_add_epi32(_mm256_set1_epi32(int32_t(position)),
                                         _mm256_mullo_epi32(_mm256_set1_epi32(int32_t(step)), lane));
    std::size_t f = 0;
    if (step <= longestStepOneWindow) {
        for (; f + 8 <= frames; f += 8) {
            const uint32_t first = position >> Gf1Fixed::fractionBits;
            __m256 points = pointsOfEight(_mm256_broadcastsi128_si256(bytesAt(memory, first)),
                                          _mm256_set1_epi32(int32_t(first)), positions);
            add(left + f, points, leftGain);
            add(right + f, points, rightGain);
            positions = _mm256_add_epi32(positions, step8);
            position += 8 * step;
        }
    } else {
        for (; f + 8 <= frames; f += 8) {
            const uint32_t first = position >> Gf1Fixed::fractionBits;
            const uint32_t fifth = (position + 4 * step) >> Gf1Fixed::fractionBits;
            __m256 points = pointsOfEight(
                _mm256_inserti128_si256(_mm256_castsi128_si256(bytesAt(memory, first)), bytesAt(memory, fifth), 1),
                _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_set1_epi32(int32_t(first))),
                                        _mm_set1_epi32(int32_t(fifth)), 1),
                positions);
            add(left + f, points, leftGain);
            add(right + f, points, rightGain);
            positions = _mm256_add_epi32(positions, step8);
            position += 8 * step;
        }
    }
    if (f == frames) return position;
    // The last one to seven frames as eight whose lanes past the end are
    // neither read from the mix nor stored. Up to four frames lie in one
    // window; a second one starts at the fifth frame, which is then one of
    // the voice's.
    const std::size_t rest = frames - f;
    const __m256i kept = _mm256_cmpgt_epi32(_mm256_set1_epi32(int32_t(rest)), lane);
    const uint32_t first = position >> Gf1Fixed::fractionBits;
    const uint32_t fifth = step <= longestStepOneWindow || rest <= 4 ? first
                                                                     : (position + 4 * step) >> Gf1Fixed::fractionBits;
    __m256 points = pointsOfEight(
        _mm256_inserti128_si256(_mm256_castsi128_si256(bytesAt(memory, first)), bytesAt(memory, fifth), 1),
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_set1_epi32(int32_t(first))), _mm_set1_epi32(int32_t(fifth)),
                                1),
        positions);
    _mm256_maskstore_ps(left + f, kept,
                        _mm256_add_ps(_mm256_maskload_ps(left + f, kept), _mm256_mul_ps(points, leftGain)));
    _mm256_maskstore_ps(right + f, kept,
                        _mm256_add_ps(_mm256_maskload_ps(right + f, kept), _mm256_mul_ps(points, rightGain)));
    return position + uint32_t(rest) * step;
}

// The SSE2 mix-down eight frames at a time: the same operations per sample.
// The interleave works within each 128-bit half, so the halves are put in
// order afterwards.
__attribute__((target("avx2"))) void mixDown(float* left, float* right, float offsetLeft, float offsetRight,
                                             float gain, float* out, std::size_t frames) {
    const __m256 g = _mm256_set1_ps(gain), signBit = _mm256_set1_ps(-0.0f);
    const __m256 offsetL = _mm256_set1_ps(offsetLeft), offsetR = _mm256_set1_ps(offsetRight);
    __m256 loudestLanes = _mm256_setzero_ps();
    std::size_t f = 0;
    for (; f + 8 <= frames; f += 8) {
        __m256 l = _mm256_mul_ps(_mm256_add_ps(_mm256_loadu_ps(left + f), offsetL), g);
        __m256 r = _mm256_mul_ps(_mm256_add_ps(_mm256_loadu_ps(right + f), offsetR), g);
        _mm256_storeu_ps(left + f, _mm256_setzero_ps());
        _mm256_storeu_ps(right + f, _mm256_setzero_ps());
        loudestLanes =
            _mm256_max_ps(loudestLanes, _mm256_max_ps(_mm256_andnot_ps(signBit, l), _mm256_andnot_ps(signBit, r)));
        __m256 low = _mm256_unpacklo_ps(l, r), high = _mm256_unpackhi_ps(l, r);  // frames 0 1 4 5, 2 3 6 7
        _mm256_storeu_ps(out + 2 * f, _mm256_permute2f128_ps(low, high, 0x20));
        _mm256_storeu_ps(out + 2 * f + 8, _mm256_permute2f128_ps(low, high, 0x31));
    }
    gf1Sse2Mix()->mixDown(left + f, right + f, offsetLeft, offsetRight, gain, out + 2 * f, frames - f);
    const __m256 knee = _mm256_set1_ps(gf1SoftKnee);
    if (_mm256_movemask_ps(_mm256_cmp_ps(loudestLanes, knee, _CMP_GT_OQ)) == 0) return;
    for (std::size_t i = 0; i < 2 * f; i += 8)
        if (_mm256_movemask_ps(_mm256_cmp_ps(_mm256_andnot_ps(signBit, _mm256_loadu_ps(out + i)), knee, _CMP_GT_OQ)))
            for (std::size_t k = i; k < i + 8; ++k) out[k] = gf1SoftLimit(out[k]);
}

// Four frames a store.
__attribute__((target("avx2"))) void level(float* out, std::size_t frames, float l, float r) {
    const __m256 pairs = _mm256_setr_ps(l, r, l, r, l, r, l, r);
    std::size_t f = 0;
    for (; f + 4 <= frames; f += 4) _mm256_storeu_ps(out + 2 * f, pairs);
    gf1PortableMix().level(out + 2 * f, frames - f, l, r);
}

Gf1MixLoops withAvx2() {
    Gf1MixLoops loops = *gf1Sse2Mix();
    loops.run8 = run8;
    loops.mixDown = mixDown;
    loops.level = level;
    return loops;
}

}  // namespace

const Gf1MixLoops* gf1Avx2Mix() {
    static const bool has = gf1Sse2Mix() && __builtin_cpu_supports("avx2");
    static const Gf1MixLoops loops = has ? withAvx2() : Gf1MixLoops{};
    return has ? &loops : nullptr;
}

}  // namespace emu

#else

namespace emu {
const Gf1MixLoops* gf1Avx2Mix() { return nullptr; }
}  // namespace emu

#endif
