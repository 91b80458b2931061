// The 8-bit mix loop eight frames at a time with AVX2, taken where the
// processor has it (the rest is the SSE2 loops'). Four frames that move on
// by at most four points each lie within 16 bytes of card memory, so each
// half of a register loads those 16 bytes and picks its points out with one
// byte shuffle. Per lane the float operations are those of the portable
// loops, in the same order and without fused multiply-adds, so the output is
// the same to the bit.
#include "emu/gf1_mix.h"

#if defined(__x86_64__) && !defined(MUZAK_NO_SSE2)

#include <immintrin.h>

namespace emu {

namespace {

// The longest forward step for which frames 0..3 of a group and the points
// after them fit in the 16 bytes from frame 0's point.
constexpr uint32_t longestStep = 4 * Gf1Fixed::one;

__attribute__((target("avx2"))) uint32_t run8(Gf1Memory memory, uint32_t position, uint32_t step,
                                              float* __restrict left, float* __restrict right, std::size_t frames,
                                              float l, float r) {
    if (step > longestStep) return gf1Sse2Mix()->run8(memory, position, step, left, right, frames, l, r);
    const __m256 leftGain = _mm256_set1_ps(l), rightGain = _mm256_set1_ps(r);
    const __m256i fractionMask = _mm256_set1_epi32(int32_t(Gf1Fixed::fractionMask));
    const __m256i unit = _mm256_set1_epi32(Gf1Fixed::one);
    // Per 32-bit lane the shuffle takes bytes d and d + 1 and zeros the rest.
    const __m256i pickPair = _mm256_set1_epi32(int32_t(0x80800100));
    const __m256i step8 = _mm256_set1_epi32(int32_t(8 * step));
    __m256i positions = _mm256_add_epi32(_mm256_set1_epi32(int32_t(position)),
                                         _mm256_mullo_epi32(_mm256_set1_epi32(int32_t(step)),
                                                            _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
    std::size_t f = 0;
    for (; f + 8 <= frames; f += 8) {
        const uint32_t first = position >> Gf1Fixed::fractionBits;
        const uint32_t fifth = (position + 4 * step) >> Gf1Fixed::fractionBits;
        __m256i window = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(memory + first))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(memory + fifth)), 1);
        __m256i from = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_set1_epi32(int32_t(first))),
                                               _mm_set1_epi32(int32_t(fifth)), 1);
        __m256i offsets = _mm256_sub_epi32(_mm256_srli_epi32(positions, Gf1Fixed::fractionBits), from);
        __m256i picks = _mm256_add_epi32(_mm256_or_si256(offsets, _mm256_slli_epi32(offsets, 8)), pickPair);
        __m256i words = _mm256_shuffle_epi8(window, picks);  // s0 | s1 << 8 per lane
        __m256i s0 = _mm256_srai_epi16(_mm256_slli_epi16(words, 8), 8), s1 = _mm256_srai_epi16(words, 8);
        __m256i samples = _mm256_or_si256(s0, _mm256_slli_epi32(_mm256_sub_epi16(s1, s0), 16));
        __m256i weights = _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(positions, fractionMask), 16), unit);
        __m256 points = _mm256_cvtepi32_ps(_mm256_madd_epi16(samples, weights));
        _mm256_storeu_ps(left + f, _mm256_add_ps(_mm256_loadu_ps(left + f), _mm256_mul_ps(points, leftGain)));
        _mm256_storeu_ps(right + f, _mm256_add_ps(_mm256_loadu_ps(right + f), _mm256_mul_ps(points, rightGain)));
        positions = _mm256_add_epi32(positions, step8);
        position += 8 * step;
    }
    return gf1Sse2Mix()->run8(memory, position, step, left + f, right + f, frames - f, l, r);
}

Gf1MixLoops withAvx2() {
    Gf1MixLoops loops = *gf1Sse2Mix();
    loops.run8 = run8;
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
