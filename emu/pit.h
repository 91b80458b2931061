// Intel 8253/8254 programmable interval timer, channel 0 only.
//   0x40  channel 0 counter (low byte, then high byte, after control 0x36)
//   0x43  control word: bits 6-7 channel, 4-5 access mode, 1-3 mode, 0 BCD
// Channel 0 drives IRQ 0 at 1,193,182 Hz / divisor; a divisor of 0 is 65536.
#pragma once

#include "emu/port_device.h"

namespace emu {

class Pit : public PortDevice {
public:
    static constexpr uint32_t inputHz = 1193182;

    void reset();
    uint8_t read8(uint16_t port) override;
    void write8(uint16_t port, uint8_t value) override;

    // Input-clock ticks between two interrupts: 1..65536.
    uint32_t period() const { return divisor_ == 0 ? 65536 : divisor_; }
    uint16_t divisor() const { return divisor_; }
    uint8_t mode() const { return mode_; }
    // True once after the counter was (re)loaded: the count starts anew.
    bool takeRestart();

private:
    uint16_t divisor_ = 0;
    uint8_t accessMode_ = 3;  // 1 low only, 2 high only, 3 low then high
    uint8_t mode_ = 3;
    bool expectHigh_ = false;
    uint8_t lowByte_ = 0;
    bool restarted_ = false;
};

}  // namespace emu
