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
    uint8_t inService() const { return inService_; }
    uint64_t endOfInterruptCount() const { return eoiCount_; }

private:
    uint8_t mask_ = 0xB8;  // as a BIOS typically leaves it: timer, keyboard, cascade, serial on
    uint8_t requested_ = 0;
    uint8_t inService_ = 0;
    uint64_t eoiCount_ = 0;
};

}  // namespace emu
