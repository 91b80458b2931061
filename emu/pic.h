// Intel 8259 master interrupt controller, as far as the PC's timer line needs.
//   0x20  command: 0x20 = non-specific end of interrupt
//   0x21  interrupt mask register (bit n masks line n)
// A line is delivered when it is requested, unmasked and nothing is in
// service; the handler's end of interrupt lets the next one through.
#pragma once

#include <array>

#include "emu/port_device.h"

namespace emu {

// Inline: every timer interrupt passes through it twice, and its end of
// interrupt is one of the handler's port writes.
class Pic : public PortDevice {
public:
    static constexpr uint16_t commandPort = 0x20;
    static constexpr uint16_t maskPort = 0x21;
    static constexpr uint8_t endOfInterruptCommand = 0x20;

    void reset();
    std::array<PortRange, 1> portMap() { return {{{commandPort, maskPort}}}; }
    // A read of the command port gives the in-service register.
    uint8_t read8(uint16_t port) override { return port == maskPort ? mask_ : inService_; }
    void write8(uint16_t port, uint8_t value) override {
        if (port == maskPort)
            mask_ = value;
        else if (value == endOfInterruptCommand)
            endOfInterrupt();
    }

    void request(int line) { requested_ |= uint8_t(1u << line); }
    // The line to deliver now (and mark in service), or -1.
    int acknowledge() {
        uint8_t ready = requested_ & uint8_t(~mask_);
        if (!ready || inService_) return -1;  // nested interrupts: never in this system
        int line = __builtin_ctz(ready);
        requested_ &= uint8_t(~(1u << line));
        inService_ |= uint8_t(1u << line);
        return line;
    }
    void endOfInterrupt() {
        if (inService_) inService_ &= uint8_t(inService_ - 1);  // the highest priority, lowest line
    }

    // The line has asked and not been delivered: another request of it now
    // is lost.
    bool requested(int line) const { return requested_ >> line & 1; }
    uint8_t mask() const { return mask_; }
    void setMask(uint8_t mask) { mask_ = mask; }

    // Everything the controller holds, to be put back later.
    struct State {
        uint8_t mask, requested, inService;
    };
    State state() const { return {mask_, requested_, inService_}; }
    void restore(const State& s) {
        mask_ = s.mask;
        requested_ = s.requested;
        inService_ = s.inService;
    }

private:
    // As a BIOS typically leaves it: lines 3 and 4 (the serial ports), 5 and
    // 7 (the parallel ports) masked; the timer, keyboard, cascade and floppy
    // lines (0, 1, 2, 6) open.
    uint8_t mask_ = 0xB8;
    uint8_t requested_ = 0;
    uint8_t inService_ = 0;
};

// A device's interrupt output, wired to one line of the controller.
class InterruptLine {
public:
    InterruptLine(Pic& pic, int line) : pic_(&pic), line_(line) {}
    void raise() const { pic_->request(line_); }

private:
    Pic* pic_;
    int line_;
};

}  // namespace emu
