// Intel 8253/8254 programmable interval timer, channel 0 only.
//   0x40  channel 0 counter (low byte, then high byte, after control 0x36)
//   0x43  control word: bits 6-7 channel, 4-5 access mode, 1-3 mode, 0 BCD
// Channel 0 drives IRQ 0 at 1,193,182 Hz / divisor; a divisor of 0 is 65536.
//
// The timer keeps its own time: the machine's timeline lets time elapse in
// it and asks how long until its count next runs out; when it does, the
// timer raises its output line once, however many periods ended meanwhile.
#pragma once

#include <array>

#include "emu/pic.h"
#include "emu/port_device.h"
#include "emu/timebase.h"

namespace emu {

class Pit : public PortDevice {
public:
    static constexpr uint32_t inputHz = uint32_t(pitInputHz);
    static constexpr uint16_t counter0Port = 0x40;
    static constexpr uint16_t controlPort = 0x43;

    explicit Pit(InterruptLine output) : output_(output) {}
    void reset();
    // 0x41 and 0x42, the other channels' counters, answer but do nothing.
    std::array<PortRange, 1> portMap() { return {{{counter0Port, controlPort}}}; }
    uint8_t read8(uint16_t port) override;
    void write8(uint16_t port, uint8_t value) override;

    // Input-clock ticks between two interrupts: 1..65536.
    uint32_t period() const { return periodOf(divisor_); }
    uint16_t divisor() const { return divisor_; }

    // Time, in the machine's units (see timebase.h). The count starts anew
    // whenever the counter is loaded.
    void elapse(uint64_t units) { phase_ += units; }
    bool due() const { return phase_ >= periodUnits_; }
    uint64_t unitsToExpiry() const { return due() ? 0 : periodUnits_ - phase_; }
    // The count has run out: IRQ 0 is raised and the next period begins.
    void expire() {
        do phase_ -= periodUnits_;  // more periods than one may have ended: the line rises once
        while (phase_ >= periodUnits_);
        ++expiries_;
        output_.raise();
    }
    // `count` more periods ended, each at an expiry of its own (their
    // interrupts the caller's): the line raised for the last of them.
    void expirePeriods(uint64_t count) {
        phase_ -= count * periodUnits_;
        expiries_ += count;
        output_.raise();
    }
    uint64_t periodUnits() const { return periodUnits_; }
    uint64_t phase() const { return phase_; }
    // Periods that ended since reset, whether their interrupt was taken or not.
    uint64_t expiries() const { return expiries_; }

    // Everything the counter holds, to be put back later (a kept state of
    // the machine): the interrupt line it drives stays as it is.
    struct State {
        uint16_t divisor;
        uint8_t accessMode, lowByte;
        bool expectHigh;
        uint64_t phase, expiries;
    };
    State state() const { return {divisor_, accessMode_, lowByte_, expectHigh_, phase_, expiries_}; }
    void restore(const State& s) {
        divisor_ = s.divisor;
        accessMode_ = s.accessMode;
        lowByte_ = s.lowByte;
        expectHigh_ = s.expectHigh;
        phase_ = s.phase;
        expiries_ = s.expiries;
        periodUnits_ = unitsOf(divisor_);
    }

private:
    static uint32_t periodOf(uint16_t divisor) { return divisor == 0 ? 65536 : divisor; }
    static uint64_t unitsOf(uint16_t divisor) { return uint64_t(periodOf(divisor)) * unitsPerPitTick; }
    // The counter loaded: its period begins.
    void load(uint16_t divisor) {
        divisor_ = divisor;
        periodUnits_ = unitsOf(divisor);
        phase_ = 0;
    }

    InterruptLine output_;
    uint16_t divisor_ = 0;
    uint8_t accessMode_ = 3;  // 1 low only, 2 high only, 3 low then high
    bool expectHigh_ = false;
    uint8_t lowByte_ = 0;
    uint64_t periodUnits_ = unitsOf(0);  // the period in the machine's units
    uint64_t phase_ = 0;  // units since the period began
    uint64_t expiries_ = 0;
};

}  // namespace emu
