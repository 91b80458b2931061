// A device on the emulated PC's I/O port bus.
#pragma once

#include <cstdint>

namespace emu {

class PortDevice {
public:
    virtual ~PortDevice() = default;
    virtual uint8_t read8(uint16_t port) = 0;
    virtual void write8(uint16_t port, uint8_t value) = 0;
    // A 16-bit access is one bus cycle; devices that care override it.
    virtual void write16(uint16_t port, uint16_t value) {
        write8(port, uint8_t(value));
        write8(uint16_t(port + 1), uint8_t(value >> 8));
    }
};

}  // namespace emu
