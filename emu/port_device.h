// A device on the emulated PC's I/O port bus.
#pragma once

#include <cstdint>

namespace emu {

// A row of a device's port map: the ports first..last, and, for a port that
// is a plain latch, the device's word that a byte written there sets (the
// bus may store it without calling the device). Each device declares its
// map as portMap(); the bus attaches it from that.
struct PortRange {
    uint16_t first, last;
    uint32_t* latch = nullptr;
};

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
