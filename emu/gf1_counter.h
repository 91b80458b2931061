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

    bool running() const { return !(control & (CounterControl::stopped | CounterControl::stop)); }
    bool backward() const { return control & CounterControl::backward; }
    uint32_t length() const { return high > low ? high - low : 0; }
    // A loop that neither turns nor stops, whose step is shorter than the
    // loop: each time it reaches the bound it starts over inside the loop.
    bool wrapsPlainly() const {
        return (control & (CounterControl::loop | CounterControl::bidirectional)) == CounterControl::loop &&
               step > 0 && step < length();
    }

    // Updates that leave the position short of the bound ahead (the one after
    // them reaches it); UINT32_MAX for a counter that stands.
    uint32_t updatesClear() const {
        if (step == 0) return UINT32_MAX;
        if (!backward()) return position >= high ? 0 : (high - position - 1) / step;
        return position <= low ? 0 : (position - low - 1) / step;
    }

    // `n` updates, all of them short of the bound.
    void advanceClear(uint32_t n) { position = backward() ? position - n * step : position + n * step; }

    // `n` updates of a counter that wraps plainly, through as many bounds as
    // they reach.
    void advanceWrapping(uint32_t n) {
        if (n == 0) return;
        if ((control & CounterControl::irqEnable) && updatesClear() < n) control |= CounterControl::irqPending;
        const int64_t travel = int64_t(n) * step, len = length();
        if (!backward()) {
            int64_t to = int64_t(position) + travel;
            position = uint32_t(to < int64_t(high) ? to : low + (to - high) % len);
        } else {
            int64_t to = int64_t(position) - travel;
            position = uint32_t(to > int64_t(low) ? to : high - (low - to) % len);
        }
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
        if (control & CounterControl::irqEnable) control |= CounterControl::irqPending;
        position = to;
    }
};

}  // namespace emu
