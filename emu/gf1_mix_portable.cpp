// The mix loops in plain C++, one frame at a time. Every float operation is
// the one the SSE2 loops do per lane, in the same order, so both give the
// same bytes.
#include <algorithm>
#include <cmath>

#include "emu/gf1_mix.h"

namespace emu {

namespace {

template <int32_t (*point)(Gf1Memory, uint32_t)>
uint32_t run(Gf1Memory memory, uint32_t position, uint32_t step, float* __restrict left, float* __restrict right,
             std::size_t frames, float l, float r) {
    for (std::size_t f = 0; f < frames; ++f) {
        float p = float(point(memory, position));
        left[f] += p * l;
        right[f] += p * r;
        position += step;
    }
    return position;
}

void mixDown(float* left, float* right, float offsetLeft, float offsetRight, float gain, float* out,
             std::size_t frames) {
    for (std::size_t f = 0; f < frames; ++f) {
        float l = (left[f] + offsetLeft) * gain, r = (right[f] + offsetRight) * gain;
        left[f] = right[f] = 0.0f;
        out[2 * f] = std::fabs(l) > gf1SoftKnee ? gf1SoftLimit(l) : l;
        out[2 * f + 1] = std::fabs(r) > gf1SoftKnee ? gf1SoftLimit(r) : r;
    }
}

void level(float* out, std::size_t frames, float l, float r) {
    for (std::size_t f = 0; f < frames; ++f) {
        out[2 * f] = l;
        out[2 * f + 1] = r;
    }
}

void addLevel(float* __restrict left, float* __restrict right, std::size_t frames, float l, float r) {
    for (std::size_t f = 0; f < frames; ++f) {
        left[f] += l;
        right[f] += r;
    }
}

const Gf1MixLoops portable{run<gf1Point8>, run<gf1Point16>, mixDown, level, addLevel};

}  // namespace

const Gf1MixLoops& gf1PortableMix() { return portable; }

float gf1SoftLimit(float x) {
    float a = std::fabs(x);
    if (a <= gf1SoftKnee) return x;
    float bent = gf1SoftKnee + (1.0f - gf1SoftKnee) * std::tanh((a - gf1SoftKnee) / (1.0f - gf1SoftKnee));
    return x < 0 ? -bent : bent;
}

}  // namespace emu
