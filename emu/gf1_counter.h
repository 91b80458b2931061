// The GF1's counters. The chip draws a voice's address generator and its
// volume ramp the same way: a position that one update at a time moves by a
// step towards the bound its direction names, and a control byte that says
// what happens when it reaches that bound: stop there, start over from the
// other bound, or turn.
#pragma once

#include <cstdint>

namespace emu {

// The bits the two control registers share (voice control 0x00, volume
// control 0x0D). Bit 2 is the counter's own: 16-bit data for the address,
// roll-over for the ramp (not modelled: it only matters with interrupts).
namespace CounterControl {
constexpr uint8_t stopped = 0x01;   // set by the chip at a bound without loop, or on a stop
constexpr uint8_t stop = 0x02;
constexpr uint8_t loop = 0x08;
constexpr uint8_t bidirectional = 0x10;
constexpr uint8_t irqEnable = 0x20;
constexpr uint8_t backward = 0x40;  // flipped by the chip where a bidirectional loop turns
constexpr uint8_t irqPending = 0x80;
}  // namespace CounterControl

struct Gf1Counter {
    uint32_t position = 0;
    uint32_t low = 0, high = 0;  // the bounds: start and end
    uint32_t step = 0;           // per update; a counter whose step is 0 stands
    uint8_t control = CounterControl::stopped;
    // The address counter carries the overshoot past a bound into the
    // position it jumps or turns to; the volume ramp lands on the bound.
    bool carriesOvershoot = false;

    friend bool operator==(const Gf1Counter&, const Gf1Counter&) = default;

    bool running() const { return !(control & (CounterControl::stopped | CounterControl::stop)); }
    bool backward() const { return control & CounterControl::backward; }
    uint32_t length() const { return high > low ? high - low : 0; }
    // A loop that starts over from the other bound (and does not turn).
    bool loopsPlainly() const {
        return (control & (CounterControl::loop | CounterControl::bidirectional)) == CounterControl::loop;
    }
    // Whether the position is still short of the bound its direction names.
    bool shortOfBound() const { return backward() ? position > low : position < high; }
    // A plain loop of length 0 on the bound it jumps to: every update
    // reaches the bound and leaves the position where it is.
    bool holdsOnEmptyLoop() const {
        return step > 0 && loopsPlainly() && high <= low && position == (backward() ? high : low);
    }

    // Reaching a bound flags the interrupt, where it is enabled. The only
    // place the pending bit is set.
    void flagBound() {
        if (control & CounterControl::irqEnable) control |= CounterControl::irqPending;
    }

    // One update; at the bound, what the control byte says.
    void update() {
        if (step == 0) return;
        const int32_t moved = backward() ? int32_t(position) - int32_t(step) : int32_t(position) + int32_t(step);
        const int32_t lowBound = int32_t(low), highBound = int32_t(high);
        if (backward() ? moved > lowBound : moved < highBound) {
            position = uint32_t(moved);
            return;
        }
        uint32_t over = 0;
        if (carriesOvershoot) {
            const uint32_t len = length();
            over = uint32_t(backward() ? lowBound - moved : moved - highBound);
            if (over >= len) over = len ? over % len : 0;
        }
        uint32_t to;
        if (!(control & CounterControl::loop)) {
            to = backward() ? low : high;
            control |= CounterControl::stopped;
        } else if (control & CounterControl::bidirectional) {
            to = backward() ? low + over : high - over;
            control ^= CounterControl::backward;
        } else {
            to = backward() ? high - over : low + over;
        }
        flagBound();
        position = to;
    }

    // What `n` updates come to, worked out at once, for the stretches in
    // which nothing but the position changes. Each equals `n` calls of
    // update() under its condition.

    // Updates that leave the position short of the bound ahead (the one after
    // them reaches it); UINT32_MAX for a counter that stands.
    uint32_t updatesShortOfBound() const {
        if (step == 0) return UINT32_MAX;
        if (!backward()) return position >= high ? 0 : (high - position - 1) / step;
        return position <= low ? 0 : (position - low - 1) / step;
    }

    // `n` updates, all of them short of the bound.
    void moveShortOfBound(uint32_t n) { position = backward() ? position - n * step : position + n * step; }

    // `n` updates of a plain loop of some length with a step, from anywhere:
    // once the position has reached the bound it stays inside the loop, at
    // the distance it has travelled past the bound, modulo the length.
    void moveLooping(uint32_t n) {
        if (n == 0) return;
        if (n > updatesShortOfBound()) flagBound();
        const int64_t travel = int64_t(n) * step, len = length();
        if (!backward()) {
            const int64_t to = int64_t(position) + travel;
            position = uint32_t(to < int64_t(high) ? to : low + (to - high) % len);
        } else {
            const int64_t to = int64_t(position) - travel;
            position = uint32_t(to > int64_t(low) ? to : high - (low - to) % len);
        }
    }
};

}  // namespace emu
