#include "audio/wav_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace audio {

namespace {

constexpr int channels = 2;
constexpr uint32_t unknownSize = 0xFFFFFFFF;
constexpr uint16_t wavIntegerPcm = 1, wavFloat = 3;

void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, uint16_t(v));
    put16(b, uint16_t(v >> 16));
}
void put64(std::vector<uint8_t>& b, uint64_t v) {
    put32(b, uint32_t(v));
    put32(b, uint32_t(v >> 32));
}
void tag(std::vector<uint8_t>& b, const char* fourCc) { b.insert(b.end(), fourCc, fourCc + 4); }

short pcm16Point(float x) { return short(std::lrint(std::clamp(x, -1.0f, 1.0f) * 32767.0f)); }

#if defined(__x86_64__)

__attribute__((target("avx2"))) inline __m256i convertEight(const float* at) {
    const __m256 one = _mm256_set1_ps(1.0f), minusOne = _mm256_set1_ps(-1.0f), scale = _mm256_set1_ps(32767.0f);
    __m256 x = _mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(at), minusOne), one);
    return _mm256_cvtps_epi32(_mm256_mul_ps(x, scale));
}

// The pack interleaves the two 128-bit halves; one permute puts them back
// in order.
__attribute__((target("avx2"))) inline void convertSixteen(const float* from, char* to) {
    __m256i packed = _mm256_packs_epi32(convertEight(from), convertEight(from + 8));
    packed = _mm256_permute4x64_epi64(packed, 0xD8);  // quarters 0 2 1 3: points 0..15 in order
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), packed);
}

// Where the processor has AVX2: sixteen points at a time with the
// operations of the eight-point loop below, per point, and the last few
// among zeros.
__attribute__((target("avx2"))) void toPcm16Avx2(const float* points, std::size_t count, char* to) {
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) convertSixteen(points + i, to + 2 * i);
    if (i == count) return;
    float rest[16] = {};
    char converted[32];
    std::memcpy(rest, points + i, (count - i) * sizeof(float));
    convertSixteen(rest, converted);
    std::memcpy(to + 2 * i, converted, 2 * (count - i));
}

// Asked before main(), so the processor's features are read first.
const bool hasAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));

// Eight points at a time with SSE2, which every x86-64 has; the rounding is
// the processor's default, to the nearest, ties to even.
void toPcm16(const float* points, std::size_t count, char* to) {
    if (hasAvx2) return toPcm16Avx2(points, count, to);
    const __m128 one = _mm_set1_ps(1.0f), minusOne = _mm_set1_ps(-1.0f), scale = _mm_set1_ps(32767.0f);
    auto convert = [&](const float* at) {
        __m128 x = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(at), minusOne), one);
        return _mm_cvtps_epi32(_mm_mul_ps(x, scale));
    };
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m128i packed = _mm_packs_epi32(convert(points + i), convert(points + i + 4));
        std::memcpy(to + 2 * i, &packed, sizeof packed);
    }
    for (; i < count; ++i) {
        const short point = pcm16Point(points[i]);
        std::memcpy(to + 2 * i, &point, sizeof point);
    }
}

#else

void toPcm16(const float* points, std::size_t count, char* to) {
    for (std::size_t i = 0; i < count; ++i) {
        const auto point = uint16_t(pcm16Point(points[i]));
        to[2 * i] = char(point);
        to[2 * i + 1] = char(point >> 8);
    }
}

#endif

void toPcm24(const float* points, std::size_t count, char* to) {
    for (std::size_t i = 0; i < count; ++i) {
        const int32_t point = int32_t(std::lrint(double(std::clamp(points[i], -1.0f, 1.0f)) * 8388607.0));
        to[3 * i] = char(point);
        to[3 * i + 1] = char(point >> 8);
        to[3 * i + 2] = char(point >> 16);
    }
}

// Little-endian as the host is.
void toFloat(const float* points, std::size_t count, char* to) {
    for (std::size_t i = 0; i < count; ++i) {
        const float point = std::clamp(points[i], -1.0f, 1.0f);
        std::memcpy(to + 4 * i, &point, sizeof point);
    }
}

}  // namespace

std::vector<uint8_t> wavHeader(WavSizes sizes, int rate, Depth depth, uint64_t dataBytes) {
    const uint32_t frameBytes = wavFrameBytes(depth);
    std::vector<uint8_t> h;
    h.reserve(80);  // RF64's, the longest
    if (sizes == WavSizes::rf64) {
        tag(h, "RF64");
        put32(h, unknownSize);
        tag(h, "WAVE");
        tag(h, "ds64");
        put32(h, 28);
        put64(h, 72 + dataBytes);  // the RIFF size: the file less 8 bytes
        put64(h, dataBytes);
        put64(h, dataBytes / frameBytes);
        put32(h, 0);  // no table of further sizes
    } else {
        tag(h, "RIFF");
        put32(h, sizes == WavSizes::stream ? unknownSize : uint32_t(36 + dataBytes));
        tag(h, "WAVE");
    }
    tag(h, "fmt ");
    put32(h, 16);
    put16(h, depth == Depth::float32 ? wavFloat : wavIntegerPcm);
    put16(h, channels);
    put32(h, uint32_t(rate));
    put32(h, uint32_t(rate) * frameBytes);
    put16(h, uint16_t(frameBytes));
    put16(h, uint16_t(8 * depthName(depth).bytes));
    tag(h, "data");
    put32(h, sizes == WavSizes::riff ? uint32_t(dataBytes) : unknownSize);
    return h;
}

void wavPoints(Depth depth, const float* frames, std::size_t count, char* to) {
    switch (depth) {
        case Depth::pcm16: return toPcm16(frames, channels * count, to);
        case Depth::pcm24: return toPcm24(frames, channels * count, to);
        case Depth::float32: return toFloat(frames, channels * count, to);
    }
}

}  // namespace audio
