// Intel 8259 master interrupt controller, as far as the PC's timer line needs.
//   0x20  command: 0x20 = non-specific end of interrupt
//   0x21  interrupt mask register (bit n masks line n)
// A line is delivered when it is requested, unmasked and nothing is in
// service; the handler's end of interrupt lets the next one through.
#pragma once

#include "emu/port_device.h"

namespace emu {

class Pic : public PortDevice {
public:
    void reset();
    uint8_t read8(uint16_t port) override;
    void write8(uint16_t port, uint8_t value) override;

    void request(int line) { requested_ |= uint8_t(1u << line); }
    // The line to deliver now (and mark in service), or -1.
    int acknowledge();
    void endOfInterrupt();

    uint8_t mask() const { return mask_; }
    void setMask(uint8_t mask) { mask_ = mask; }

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
