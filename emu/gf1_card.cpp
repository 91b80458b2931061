#include "emu/gf1_card.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

namespace emu {

namespace {

constexpr uint16_t portMixControl = 0x000;
constexpr uint16_t portVoiceSelect = 0x102;
constexpr uint16_t portRegisterSelect = 0x103;
constexpr uint16_t portDataLow = 0x104;
constexpr uint16_t portDataHigh = 0x105;
constexpr uint16_t portDramData = 0x107;

constexpr uint8_t readFlag = 0x80;
constexpr uint16_t rampIntervalFrames[4] = {1, 8, 64, 512};
constexpr float softKnee = 0.5f;

struct Tables {
    // amplitude(V) = (256 + M) x 2^(E - 15) / 512 for V = E:M (4 + 8 bits),
    // the fit of the chip's documented volume table; amplitude(0) = 0.
    float amplitude[4096];
    // Pan: constant power, sqrt(p / 15) right and sqrt((15 - p) / 15) left,
    // the law of the attenuation the successor chip subtracts per side
    // (-128 log2(p / 15) volume units). Applied as gains: the volume's linear
    // mantissa would bend it by up to 3% within an octave.
    float leftGain[16];
    float rightGain[16];

    Tables() {
        amplitude[0] = 0.0f;
        for (int v = 1; v < 4096; ++v)
            amplitude[v] = float(std::ldexp(256.0 + (v & 0xFF), (v >> 8) - 15) / 512.0);
        for (int p = 0; p < 16; ++p) {
            rightGain[p] = float(std::sqrt(p / 15.0));
            leftGain[15 - p] = rightGain[p];
        }
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

// Above the knee the mix bends smoothly towards full scale instead of
// clipping.
float softLimit(float x) {
    float a = std::fabs(x);
    if (a <= softKnee) return x;
    float bent = softKnee + (1.0f - softKnee) * std::tanh((a - softKnee) / (1.0f - softKnee));
    return x < 0 ? -bent : bent;
}

}  // namespace

Gf1Card::Gf1Card(uint16_t basePort) : base_(basePort), tables_(&tables()), memory_(memorySize + 1) {}

void Gf1Card::reset() {
    mixControl_ = 0;
    voiceSelect_ = registerSelect_ = 0;
    voices_ = {};
    activeVoicesReg_ = 0;
    reset_ = 0;
    dramLow_ = 0;
    dramHigh_ = 0;
    otherChipRegs_ = {};
    std::fill(memory_.begin(), memory_.end(), 0);  // the copy of byte 0 too
}

unsigned Gf1Card::activeVoices() const {
    return std::clamp(unsigned(activeVoicesReg_ & 0x3F) + 1, 14u, 32u);
}

uint32_t Gf1Card::dramAddress() const { return dramLow_ | uint32_t(dramHigh_ & 0x0F) << 16; }

bool Gf1Card::isEightBit(uint8_t reg) {
    switch (reg) {
    case 0x00: case 0x06: case 0x07: case 0x08: case 0x0C: case 0x0D:  // voice
    case 0x0E: case 0x0F: case 0x41: case 0x44: case 0x45: case 0x46:  // chip
    case 0x47: case 0x48: case 0x49: case 0x4B: case 0x4C:
        return true;
    default:
        return false;
    }
}

// ---- Port access ------------------------------------------------------

uint8_t Gf1Card::read8(uint16_t port) {
    switch (uint16_t(port - base_)) {
    case portVoiceSelect: return voiceSelect_;
    case portRegisterSelect: return registerSelect_;
    case portDataLow: return uint8_t(readSelected());
    case portDataHigh: return uint8_t(readSelected() >> 8);
    case portDramData: return memory(dramAddress());
    default: return 0xFF;  // mix control is write only
    }
}

void Gf1Card::write8(uint16_t port, uint8_t value) {
    switch (uint16_t(port - base_)) {
    case portMixControl: mixControl_ = value; break;
    case portVoiceSelect: voiceSelect_ = value; break;
    case portRegisterSelect: registerSelect_ = value; break;
    case portDataLow: writeSelected(value, 0x00FF); break;
    case portDataHigh: writeSelected(uint16_t(value << 8), 0xFF00); break;
    case portDramData: setMemory(dramAddress(), value); break;
    default: break;
    }
}

void Gf1Card::write16(uint16_t port, uint16_t value) {
    if (port == base_ + portDataLow)
        writeSelected(value, 0xFFFF);
    else
        PortDevice::write16(port, value);
}

uint16_t Gf1Card::readSelected() const {
    uint8_t reg = registerSelect_ & 0x7F;
    return reg < 0x0E ? voiceRegister(voiceSelect_, reg) : chipRegister(reg);
}

// An 8-bit register takes only what arrives on the high byte; a 16-bit one
// keeps the byte that was not written.
void Gf1Card::writeSelected(uint16_t value, uint16_t byteMask) {
    if (registerSelect_ & readFlag) return;  // a read selection takes no data
    uint8_t reg = registerSelect_;
    if (isEightBit(reg)) {
        if (!(byteMask & 0xFF00)) return;
        byteMask = 0xFFFF;  // the low byte means nothing to it
    }
    uint16_t merged = value;
    if (byteMask != 0xFFFF) {
        uint16_t current = reg < 0x0E ? voiceRegister(voiceSelect_, reg) : chipRegister(reg);
        merged = uint16_t((current & ~byteMask) | (value & byteMask));
    }
    if (reg < 0x0E)
        writeVoiceRegister(voices_[voiceSelect_ & 31], reg, merged);
    else
        writeChipRegister(reg, merged);
}

// ---- Registers --------------------------------------------------------

void Gf1Card::writeVoiceRegister(Gf1Voice& v, uint8_t reg, uint16_t value) {
    uint8_t high = uint8_t(value >> 8);
    switch (reg) {
    case 0x00:  // voice control: a stop request stops the voice at once
        v.control = high;
        if (high & VoiceControl::stop) v.control |= VoiceControl::stopped;
        break;
    case 0x01: v.frequency = value; break;
    case 0x02: v.startHigh = value; break;
    case 0x03: v.startLow = value; break;
    case 0x04: v.endHigh = value; break;
    case 0x05: v.endLow = value; break;
    case 0x06: v.rampRate = high; break;
    case 0x07: v.rampStart = high; break;
    case 0x08: v.rampEnd = high; break;
    case 0x09: v.volume = value; break;
    case 0x0A:  // current address, high: bits 13..15 are kept but address nothing
        v.position = (v.position & 0xFFFF) | uint32_t(value & 0x1FFF) << 16;
        v.positionUnused = uint8_t(value >> 13);
        break;
    case 0x0B: v.position = (v.position & ~0xFFFFu) | value; break;
    case 0x0C: v.pan = high; break;
    case 0x0D:  // volume control: a write (re)starts the ramp's interval count
        v.volumeControl = high;
        if (high & VolumeControl::stop) v.volumeControl |= VolumeControl::stopped;
        v.rampCountdown = rampIntervalFrames[v.rampRate >> 6];
        break;
    default: break;
    }
}

void Gf1Card::writeChipRegister(uint8_t reg, uint16_t value) {
    uint8_t high = uint8_t(value >> 8);
    switch (reg) {
    case 0x0E: activeVoicesReg_ = high; break;
    case 0x43: dramLow_ = value; break;
    case 0x44: dramHigh_ = high; break;
    case 0x4C:  // reset: with the run bit clear the chip holds every voice stopped
        reset_ = high;
        if (!(high & ResetRegister::run))
            for (Gf1Voice& v : voices_) {
                v.control |= VoiceControl::stopped;
                v.volumeControl |= VolumeControl::stopped;
            }
        break;
    default: otherChipRegs_[reg & 0x7F] = value; break;
    }
}

uint16_t Gf1Card::voiceRegister(int voice, uint8_t reg) const {
    const Gf1Voice& v = voices_[voice & 31];
    switch (reg) {
    case 0x00: return uint16_t(v.control << 8);
    case 0x01: return v.frequency;
    case 0x02: return v.startHigh;
    case 0x03: return v.startLow;
    case 0x04: return v.endHigh;
    case 0x05: return v.endLow;
    case 0x06: return uint16_t(v.rampRate << 8);
    case 0x07: return uint16_t(v.rampStart << 8);
    case 0x08: return uint16_t(v.rampEnd << 8);
    case 0x09: return v.volume;
    case 0x0A: return uint16_t((v.position >> 16) & 0x1FFF) | uint16_t(v.positionUnused << 13);
    case 0x0B: return uint16_t(v.position);
    case 0x0C: return uint16_t(v.pan << 8);
    case 0x0D: return uint16_t(v.volumeControl << 8);
    default: return 0;
    }
}

void Gf1Card::setVoiceRegister(int voice, uint8_t reg, uint16_t value) {
    Gf1Voice& v = voices_[voice & 31];
    uint16_t countdown = v.rampCountdown;
    writeVoiceRegister(v, reg, value);
    // As set, without the chip's reaction to a port write.
    if (reg == 0x00) v.control = uint8_t(value >> 8);
    if (reg == 0x0D) {
        v.volumeControl = uint8_t(value >> 8);
        v.rampCountdown = countdown;
    }
}

uint16_t Gf1Card::chipRegister(uint8_t reg) const {
    switch (reg) {
    case 0x0E: return uint16_t(activeVoicesReg_ << 8);
    case 0x43: return dramLow_;
    case 0x44: return uint16_t(dramHigh_ << 8);
    case 0x4C: return uint16_t(reset_ << 8);
    default: return otherChipRegs_[reg & 0x7F];
    }
}

// ---- Synthesis --------------------------------------------------------

namespace {

// 16-bit data: the voice counts in points; bits 0..16 of the point number
// are doubled inside its 256 KB bank.
uint32_t address16(uint32_t point) { return (point & 0xC0000) | ((point & 0x1FFFF) << 1); }

// The ramp generator: every interval it moves the volume by the increment
// towards the bound its direction names. The bounds are compared after the
// step, so a ramp that starts beyond its bound ends on the first update.
void stepRamp(Gf1Voice& v) {
    if (--v.rampCountdown > 0) return;
    v.rampCountdown = rampIntervalFrames[v.rampRate >> 6];
    int volume = v.volume >> 4;
    int low = v.rampStart << 4, high = v.rampEnd << 4;
    int increment = v.rampRate & 0x3F;
    bool down = v.volumeControl & VolumeControl::down;
    volume += down ? -increment : increment;
    bool atBound = down ? volume <= low : volume >= high;
    if (atBound) {
        int bound = down ? low : high;
        if (!(v.volumeControl & VolumeControl::loop)) {
            volume = bound;
            v.volumeControl |= VolumeControl::stopped;
        } else if (v.volumeControl & VolumeControl::bidirectional) {
            volume = bound;
            v.volumeControl ^= VolumeControl::down;
        } else {
            volume = down ? high : low;
        }
        if (v.volumeControl & VolumeControl::irqEnable) v.volumeControl |= VolumeControl::irqPending;
    }
    v.volume = uint16_t(volume << 4 | (v.volume & 0x0F));
}

// The address generator. The boundary counts as reached when the position
// gets to it (not only past it). A loop carries the overshoot, cut to the
// loop's length so that no step lands outside [start, end].
void stepAddress(Gf1Voice& v) {
    int32_t step = v.frequency >> 1;  // frequency / 1024 points = frequency / 2 in 1/512ths
    if (step == 0) return;            // a voice that does not move meets no boundary
    int32_t start = int32_t(v.start()), end = int32_t(v.end());
    int32_t length = end > start ? end - start : 0;
    uint8_t c = v.control;
    int32_t position;
    if (!(c & VoiceControl::backward)) {
        position = int32_t(v.position) + step;
        if (position < end) {
            v.position = uint32_t(position);
            return;
        }
        int32_t over = position - end;
        if (!(c & VoiceControl::loop)) {
            position = end;
            c |= VoiceControl::stopped;
        } else {
            if (over >= length) over = length ? over % length : 0;
            if (c & VoiceControl::bidirectional) {
                c |= VoiceControl::backward;
                position = end - over;
            } else {
                position = start + over;
            }
        }
    } else {
        position = int32_t(v.position) - step;
        if (position > start) {
            v.position = uint32_t(position);
            return;
        }
        int32_t over = start - position;
        if (!(c & VoiceControl::loop)) {
            position = start;
            c |= VoiceControl::stopped;
        } else {
            if (over >= length) over = length ? over % length : 0;
            if (c & VoiceControl::bidirectional) {
                c &= uint8_t(~VoiceControl::backward);
                position = start + over;
            } else {
                position = end - over;
            }
        }
    }
    if (c & VoiceControl::irqEnable) c |= VoiceControl::irqPending;
    v.control = c;
    v.position = uint32_t(position) & Gf1Card::positionMask;
}

}  // namespace

// The point at the position, interpolated linearly towards the point
// physically after it (at a loop end too), as -1..1.
static inline float pointAt(const uint8_t* memory, const Gf1Voice& v) {
    uint32_t n = v.position >> 9;
    int32_t fraction = int32_t(v.position & 0x1FF);
    if (v.control & VoiceControl::data16) {
        uint32_t a = address16(n), b = address16((n + 1) & Gf1Card::addressMask);
        int32_t s0 = int16_t(memory[a] | memory[(a + 1) & Gf1Card::addressMask] << 8);
        int32_t s1 = int16_t(memory[b] | memory[(b + 1) & Gf1Card::addressMask] << 8);
        return float(s0 * 512 + (s1 - s0) * fraction) * (1.0f / (32768.0f * 512.0f));
    }
    int32_t s0 = int8_t(memory[n & Gf1Card::addressMask]);
    int32_t s1 = int8_t(memory[(n + 1) & Gf1Card::addressMask]);
    return float(s0 * 512 + (s1 - s0) * fraction) * (1.0f / (128.0f * 512.0f));
}

namespace {

// Frames from `position` that the address generator advances without
// meeting a boundary (the step of the next frame after them reaches it).
std::size_t framesClearOfBoundary(const Gf1Voice& v) {
    uint32_t step = v.frequency >> 1;
    if (step == 0) return SIZE_MAX;
    uint32_t position = v.position;
    if (!(v.control & VoiceControl::backward)) {
        uint32_t end = v.end();
        if (position >= end) return 0;
        return (end - position - 1) / step;  // k steps stay below the end
    }
    uint32_t start = v.start();
    if (position <= start) return 0;
    return (position - start - 1) / step;
}

// The points of a 16-bit voice's frames that only move the position on,
// kept free of the output so that the loop runs at full speed. With `wraps`
// it also carries a forward loop (whose length exceeds the step) back to
// its start, as stepAddress would. (8-bit voices mix in mixRun8.)
template <bool wraps>
uint32_t pointRun16(const uint8_t* memory, uint32_t position, uint32_t step, uint32_t end,
                    uint32_t length, int32_t* __restrict points, std::size_t frames) {
    for (std::size_t f = 0; f < frames; ++f) {
        uint32_t n = position >> 9;
        int32_t fraction = int32_t(position & 0x1FF);
        uint32_t a = address16(n), b = address16((n + 1) & Gf1Card::addressMask);
        int32_t s0 = int16_t(memory[a] | memory[(a + 1) & Gf1Card::addressMask] << 8);
        int32_t s1 = int16_t(memory[b] | memory[(b + 1) & Gf1Card::addressMask] << 8);
        points[f] = s0 * 512 + (s1 - s0) * fraction;
        position += step;
        if constexpr (wraps)
            if (position >= end) position -= length;
    }
    return position;
}

// left += points x l, right += points x r, four frames at a time.
void addScaled(float* __restrict left, float* __restrict right, const int32_t* __restrict points,
               std::size_t count, float l, float r) {
    using Four = float __attribute__((vector_size(16)));
    using FourInts = int32_t __attribute__((vector_size(16)));
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        FourInts n;
        Four a, b;
        std::memcpy(&n, points + i, sizeof n);
        std::memcpy(&a, left + i, sizeof a);
        std::memcpy(&b, right + i, sizeof b);
        Four p = __builtin_convertvector(n, Four);
        a += p * l;
        b += p * r;
        std::memcpy(left + i, &a, sizeof a);
        std::memcpy(right + i, &b, sizeof b);
    }
    for (; i < count; ++i) {
        left[i] += float(points[i]) * l;
        right[i] += float(points[i]) * r;
    }
}

// The two bytes at a position's point, s0 low and s1 high, as one 16-bit
// word (card memory keeps a copy of byte 0 after its end for the last point).
inline int wordAt(const uint8_t* memory, uint32_t position) {
    uint16_t w;
    std::memcpy(&w, memory + (position >> 9), sizeof w);
    return int(w);
}

// The 8-bit voice's hot loop: the interpolated points of frames clear of
// any boundary, scaled and added to both sides four frames at a time. Each
// point s0 x 512 + (s1 - s0) x fraction is one multiply-add of 16-bit pairs;
// the float arithmetic is that of addScaled, so the sums are the same.
uint32_t mixClear8(const uint8_t* memory, uint32_t position, uint32_t step, float* __restrict left,
                   float* __restrict right, std::size_t frames, float l, float r) {
    const __m128 leftGain = _mm_set1_ps(l), rightGain = _mm_set1_ps(r);
    // Per frame, pmaddwd multiplies the 16-bit pair (s0, s1 - s0) by (512, fraction).
    const __m128i fractionMask = _mm_set1_epi32(0x1FF), unit = _mm_set1_epi32(512);
    const __m128i step4 = _mm_set1_epi32(int32_t(4 * step));
    __m128i positions = _mm_setr_epi32(int32_t(position), int32_t(position + step),
                                       int32_t(position + 2 * step), int32_t(position + 3 * step));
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
        __m128 points = _mm_cvtepi32_ps(_mm_madd_epi16(samples, weights));
        _mm_storeu_ps(left + f, _mm_add_ps(_mm_loadu_ps(left + f), _mm_mul_ps(points, leftGain)));
        _mm_storeu_ps(right + f, _mm_add_ps(_mm_loadu_ps(right + f), _mm_mul_ps(points, rightGain)));
    }
    for (; f < frames; ++f) {
        const uint8_t* at = memory + (position >> 9);
        int32_t s0 = int8_t(at[0]), s1 = int8_t(at[1]);
        float point = float(s0 * 512 + (s1 - s0) * int32_t(position & 0x1FF));
        left[f] += point * l;
        right[f] += point * r;
        position += step;
    }
    return position;
}

// A forward loop whose length exceeds the step: stretches between the wraps
// back to the loop start.
uint32_t mixRun8(bool wraps, const uint8_t* memory, uint32_t position, uint32_t step, uint32_t end,
                 uint32_t length, float* left, float* right, std::size_t frames, float l, float r) {
    if (!wraps) return mixClear8(memory, position, step, left, right, frames, l, r);
    while (frames > 0) {
        std::size_t clear = std::min<std::size_t>(frames, (end - 1 - position) / step + 1);
        position = mixClear8(memory, position, step, left, right, clear, l, r);
        if (position >= end) position -= length;
        left += clear;
        right += clear;
        frames -= clear;
    }
    return position;
}

uint32_t pointRun16(bool wraps, const uint8_t* memory, uint32_t position, uint32_t step, uint32_t end,
                    uint32_t length, int32_t* points, std::size_t frames) {
    return wraps ? pointRun16<true>(memory, position, step, end, length, points, frames)
                 : pointRun16<false>(memory, position, step, end, length, points, frames);
}

}  // namespace

// Frame by frame: the point at the position x volume x pan goes out, then
// the ramp and the address generator take their step. Stretches in which
// neither the volume changes nor a boundary comes up run in mixRun8 or
// pointRun16; the
// frame that meets a boundary or a ramp update goes the long way.
void Gf1Card::renderVoice(Gf1Voice& v, std::size_t frames) {
    // Most voices of a song are silent and still most of the time.
    if ((v.volume >> 4) == 0 && !v.ramping() && (!v.running() || (v.frequency >> 1) == 0)) return;
    const Tables& t = *static_cast<const Tables*>(tables_);
    const float leftGain = t.leftGain[v.pan & 15], rightGain = t.rightGain[v.pan & 15];
    const uint8_t* mem = memory_.data();
    const bool sixteen = v.control & VoiceControl::data16;
    const float pointScale = sixteen ? 1.0f / (32768.0f * 512.0f) : 1.0f / (128.0f * 512.0f);
    float* __restrict left = left_.data();
    float* __restrict right = right_.data();
    int32_t* __restrict points = points_.data();
    std::size_t f = 0;
    while (f < frames) {
        const bool running = v.running(), ramping = v.ramping();
        const float amplitude = t.amplitude[v.volume >> 4];
        if (!running && !ramping) {
            // Parked: a constant level, the point at its position x its volume.
            float s = pointAt(mem, v) * amplitude;
            if (f == 0) {  // the whole render: one constant for the mix
                parkedLeft_ += s * leftGain;
                parkedRight_ += s * rightGain;
                return;
            }
            for (; f < frames; ++f) {
                left[f] += s * leftGain;
                right[f] += s * rightGain;
            }
            return;
        }
        std::size_t run = frames - f;
        // A plain forward loop longer than the step wraps inside the run; a
        // voice with no step never gets to its end.
        const uint32_t end = v.end(), length = end > v.start() ? end - v.start() : 0;
        const uint32_t step = v.frequency >> 1;
        const bool wraps = running && step > 0 && step < length && v.position < end &&
                           (v.control & (VoiceControl::backward | VoiceControl::loop |
                                         VoiceControl::bidirectional | VoiceControl::irqEnable)) ==
                               VoiceControl::loop;
        // A loop of length 0 holds the position on its one point.
        const bool sits = running && length == 0 && v.position == end &&
                          (v.control & (VoiceControl::loop | VoiceControl::bidirectional |
                                        VoiceControl::irqEnable)) == VoiceControl::loop;
        if (running && !wraps && !sits) run = std::min(run, framesClearOfBoundary(v));
        if (ramping) run = std::min<std::size_t>(run, v.rampCountdown - 1u);
        if (run > 0) {
            uint32_t runStep = running && !sits ? step : 0;
            if (amplitude == 0.0f && !wraps) {
                int32_t signedStep = v.control & VoiceControl::backward ? -int32_t(runStep) : int32_t(runStep);
                v.position = uint32_t(int32_t(v.position) + signedStep * int32_t(run));
            } else {
                if (v.control & VoiceControl::backward) runStep = uint32_t(-int32_t(runStep));
                const float l = amplitude * leftGain * pointScale, r = amplitude * rightGain * pointScale;
                if (sixteen) {
                    v.position = pointRun16(wraps, mem, v.position, runStep, end, length, points, run);
                    addScaled(left + f, right + f, points, run, l, r);
                } else {
                    v.position = mixRun8(wraps, mem, v.position, runStep, end, length, left + f, right + f, run, l, r);
                }
            }
            if (ramping) v.rampCountdown = uint16_t(v.rampCountdown - run);
            f += run;
            continue;
        }
        if (amplitude != 0.0f) {
            float s = pointAt(mem, v) * amplitude;
            left[f] += s * leftGain;
            right[f] += s * rightGain;
        }
        if (ramping) stepRamp(v);
        if (running) stepAddress(v);
        ++f;
    }
}

// The voices are summed per side, then scaled once for headroom.
void Gf1Card::render(float* out, std::size_t frames) {
    if (!(reset_ & ResetRegister::run)) {  // held in reset: nothing moves
        std::fill(out, out + 2 * frames, 0.0f);
        return;
    }
    if (left_.size() < frames) {
        left_.resize(frames);
        right_.resize(frames);
        points_.resize(frames);
    }
    std::fill(left_.begin(), left_.begin() + std::ptrdiff_t(frames), 0.0f);
    std::fill(right_.begin(), right_.begin() + std::ptrdiff_t(frames), 0.0f);
    parkedLeft_ = parkedRight_ = 0.0f;
    unsigned active = activeVoices();
    for (unsigned v = 0; v < active; ++v) renderVoice(voices_[v], frames);
    if (!(reset_ & ResetRegister::dacEnable) || (mixControl_ & MixControl::lineOutOff)) {
        std::fill(out, out + 2 * frames, 0.0f);
        return;
    }
    // Four frames at a time: sum, headroom, interleave, and the loudest point seen.
    using Four = float __attribute__((vector_size(16)));
    const float parkedL = parkedLeft_, parkedR = parkedRight_;
    const __m128 gain = _mm_set1_ps(mixGain), signBit = _mm_set1_ps(-0.0f);
    const __m128 offsetL = _mm_set1_ps(parkedL), offsetR = _mm_set1_ps(parkedR);
    __m128 loudestLanes = _mm_setzero_ps();
    std::size_t f = 0;
    for (; f + 4 <= frames; f += 4) {
        __m128 l = _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(&left_[f]), offsetL), gain);
        __m128 r = _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(&right_[f]), offsetR), gain);
        loudestLanes = _mm_max_ps(loudestLanes, _mm_max_ps(_mm_andnot_ps(signBit, l), _mm_andnot_ps(signBit, r)));
        _mm_storeu_ps(out + 2 * f, _mm_unpacklo_ps(l, r));
        _mm_storeu_ps(out + 2 * f + 4, _mm_unpackhi_ps(l, r));
    }
    Four loudest4;
    std::memcpy(&loudest4, &loudestLanes, sizeof loudest4);
    float loudest = std::max(std::max(loudest4[0], loudest4[1]), std::max(loudest4[2], loudest4[3]));
    for (; f < frames; ++f) {
        float l = (left_[f] + parkedL) * mixGain, r = (right_[f] + parkedR) * mixGain;
        out[2 * f] = l;
        out[2 * f + 1] = r;
        loudest = std::max(loudest, std::max(std::fabs(l), std::fabs(r)));
    }
    if (loudest <= softKnee) return;
    // Only the groups of four that reach above the knee take the scalar bend.
    std::size_t i = 0;
    for (; i + 4 <= 2 * frames; i += 4) {
        Four x;
        std::memcpy(&x, out + i, sizeof x);
        Four a = x < 0 ? -x : x;
        auto above = a > softKnee;
        if (!(above[0] | above[1] | above[2] | above[3])) continue;
        for (std::size_t k = i; k < i + 4; ++k) out[k] = softLimit(out[k]);
    }
    for (; i < 2 * frames; ++i) out[i] = softLimit(out[i]);
}

}  // namespace emu
