// One voice of the GF1, frame by frame: what the chip does with a voice's
// registers on every frame, as its manual describes it. gf1VoiceFrame() is
// the definition; the card's render and its skip take many frames at once,
// over stretches that gf1Plan() finds from the same rules, and the card
// fuzzer holds every render against gf1VoiceFrame(), frame by frame.
//
// On every frame, in this order:
//   1. the voice sends out the sample point at its position (interpolated,
//      towards the point physically after it) at its volume and pan;
//   2. a running ramp counts one frame of its update interval; at the end of
//      the interval the volume takes one update of its counter;
//   3. a running address generator takes one update: the position moves by
//      the frequency control's step.
// A counter's update reaches its bound when the position reaches it (not
// only passes it) and then does what its control byte says (gf1_counter.h).
// A stopped voice still sends out the point at its position.
#pragma once

#include <cstdint>

#include "emu/gf1_counter.h"
#include "emu/gf1_mix.h"

namespace emu {

namespace VoiceControl {
constexpr uint8_t data16 = 0x04;
}

// The ramp's registers: the bounds (0x07, 0x08) are the top 8 bits of a
// 12-bit volume; the rate (0x06) holds the increment in bits 0..5 and the
// update interval in 6..7.
constexpr int rampBoundShift = 4;
constexpr uint8_t rampIncrementBits = 0x3F;
constexpr int rampIntervalShift = 6;
constexpr uint16_t rampIntervalFrames[4] = {1, 8, 64, 512};

// One voice as the chip keeps it.
struct Gf1Voice {
    // Positions in 20.9 points; the step is the frequency control / 2.
    Gf1Counter address{.control = 0, .carriesOvershoot = true};
    // The 12-bit volume; the step is the ramp rate's increment, the bounds
    // the ramp start and end x 16. No ramp runs at power-on.
    Gf1Counter volume{};
    uint16_t frequency = 0;  // register 0x01 as written
    uint8_t rampRate = 0;    // register 0x06 as written
    uint8_t pan = 0;
    uint16_t rampCountdown = 1;  // frames to the ramp's next update

    friend bool operator==(const Gf1Voice&, const Gf1Voice&) = default;

    bool sixteenBit() const { return address.control & VoiceControl::data16; }
    uint16_t rampInterval() const { return rampIntervalFrames[rampRate >> rampIntervalShift]; }
};

// 1. The point the voice sends out, in units of 1/512 of a sample step.
inline int32_t gf1VoicePoint(const Gf1Voice& v, Gf1Memory memory) {
    return v.sixteenBit() ? gf1Point16(memory, v.address.position) : gf1Point8(memory, v.address.position);
}

// 2 and 3: the voice's step from one frame to the next.
inline void gf1VoiceStep(Gf1Voice& v) {
    if (v.volume.running() && --v.rampCountdown == 0) {
        v.rampCountdown = v.rampInterval();
        v.volume.update();
    }
    if (v.address.running()) v.address.update();
}

// What one frame sends out: the point, and the volume it goes out at.
struct Gf1Sound {
    int32_t point;
    uint16_t volume;
};

// One whole frame of a voice.
inline Gf1Sound gf1VoiceFrame(Gf1Voice& v, Gf1Memory memory) {
    const Gf1Sound sound{gf1VoicePoint(v, memory), uint16_t(v.volume.position)};
    gf1VoiceStep(v);
    return sound;
}

// The volume law: amplitude(V) = (256 + M) x 2^(E - 15) / 512 for the 12-bit
// V = E:M (4 + 8 bits), the fit of the chip's documented volume table, so
// that 0xFFF is about 1; amplitude(0) = 0.
constexpr double gf1Amplitude(uint32_t volume) {
    if (volume == 0) return 0.0;
    double a = (256.0 + double(volume & 0xFF)) / 512.0;
    for (uint32_t e = volume >> 8 & 0xF; e < 15; ++e) a /= 2;
    return a;
}

// The frames ahead of a voice up to its next event, as gf1VoiceStep() would
// take them: a stretch in which every frame is the same motion, worked out
// at once (gf1VoiceAdvance) or mixed in one loop.
struct Gf1Stretch {
    enum Kind : uint8_t {
        stands,  // neither counter runs: every frame from here on is alike
        glides,  // the volume stays (no ramp update); the address as `address` says
        ramps,   // the ramp updates on every frame, and neither counter reaches a bound
        event,   // a counter reaches a bound, or the ramp's interval ends: one frame
    };
    // The address through a glide.
    enum Address : uint8_t {
        holds,        // stopped, or without a step
        onEmptyLoop,  // an empty plain loop: reaches its bound every frame, and stays
        moves,        // by its step, short of the bound
        loops,        // by its step, starting a plain loop over as often as it reaches its end
    };
    Kind kind;
    Address address;
    uint32_t frames;  // at least 1; UINT32_MAX for a voice that stands
};

// The voice's next stretch. `mixing`: where the frames are heard, a glide
// takes a loop's start over only where the step is shorter than the loop and
// the position short of its end (the mix loop runs up to the frame that
// reaches the end); other starts over are mixed frame by frame, as events.
[[gnu::always_inline]] inline Gf1Stretch gf1Plan(const Gf1Voice& v, bool mixing) {
    const Gf1Counter& a = v.address;
    const Gf1Counter& volume = v.volume;
    const bool moving = a.running(), ramping = volume.running();
    if (!moving && !ramping) return {Gf1Stretch::stands, Gf1Stretch::holds, UINT32_MAX};
    Gf1Stretch::Address how = Gf1Stretch::moves;
    uint32_t clear = UINT32_MAX;  // updates of the address that are part of a glide
    if (!moving || a.step == 0)
        how = Gf1Stretch::holds;
    else if (a.holdsOnEmptyLoop())
        how = Gf1Stretch::onEmptyLoop;
    else if (a.loopsPlainly() && a.length() > 0 && (!mixing || (a.step < a.length() && a.shortOfBound())))
        how = Gf1Stretch::loops;
    else
        clear = a.updatesShortOfBound();
    if (!ramping || v.rampCountdown > 1) {
        // The volume stays until the frame on which the interval ends.
        const uint32_t frames = ramping && clear > v.rampCountdown - 1u ? v.rampCountdown - 1u : clear;
        if (frames > 0) return {Gf1Stretch::glides, how, frames};
    } else if (v.rampInterval() == 1) {
        // Updated on every frame: up to the frame on which either counter
        // reaches its bound.
        const uint32_t toVolumeBound = volume.updatesShortOfBound();
        const uint32_t toAddressBound = moving ? a.updatesShortOfBound() : UINT32_MAX;
        const uint32_t frames = toVolumeBound < toAddressBound ? toVolumeBound : toAddressBound;
        if (frames > 0) return {Gf1Stretch::ramps, Gf1Stretch::moves, frames};
    }
    return {Gf1Stretch::event, how, 1};
}

// `frames` frames (at most the stretch's) of the voice's state: what as many
// gf1VoiceStep() calls would do.
[[gnu::always_inline]] inline void gf1VoiceAdvance(Gf1Voice& v, const Gf1Stretch& stretch, uint32_t frames) {
    switch (stretch.kind) {
    case Gf1Stretch::stands: return;
    case Gf1Stretch::glides:
        switch (stretch.address) {
        case Gf1Stretch::holds: break;
        case Gf1Stretch::onEmptyLoop: v.address.flagBound(); break;
        case Gf1Stretch::moves: v.address.moveShortOfBound(frames); break;
        case Gf1Stretch::loops: v.address.moveLooping(frames); break;
        }
        if (v.volume.running()) v.rampCountdown = uint16_t(v.rampCountdown - frames);
        return;
    case Gf1Stretch::ramps:
        if (v.address.running()) v.address.moveShortOfBound(frames);
        v.volume.moveShortOfBound(frames);
        return;
    case Gf1Stretch::event: gf1VoiceStep(v); return;
    }
}

}  // namespace emu
