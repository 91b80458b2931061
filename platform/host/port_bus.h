// The emulated PC's I/O port bus: one decode from a port to the device that
// answers there, and an observer that sees every access as it happens (the
// trace). Where no device answers, reads give 0xFF and writes vanish, as on
// an ISA bus with nothing at the address.
#pragma once

#include <array>
#include <cstdint>

#include "emu/port_device.h"

namespace host {

class PortObserver {
public:
    enum class Direction : uint8_t { In, Out };
    virtual void portAccess(Direction direction, uint8_t width, uint16_t port, uint32_t value) = 0;

protected:
    ~PortObserver() = default;
};

class PortBus {
public:
    PortBus();
    // `device` answers at ports first..last, in place of whatever did.
    void attach(emu::PortDevice& device, uint16_t first, uint16_t last);
    // nullptr: nobody watches, and an access costs only its decode.
    void setObserver(PortObserver* observer) { observer_ = observer; }

    void write8(uint16_t port, uint8_t value) {
        if (observer_) [[unlikely]]
            return observedWrite8(port, value);
        deviceAt(port).write8(port, value);
    }
    // One 16-bit bus cycle, as `out dx, ax`.
    void write16(uint16_t port, uint16_t value) {
        if (observer_) [[unlikely]]
            return observedWrite16(port, value);
        deviceAt(port).write16(port, value);
    }
    uint8_t read8(uint16_t port) {
        if (observer_) [[unlikely]]
            return observedRead8(port);
        return deviceAt(port).read8(port);
    }

private:
    class OpenBus final : public emu::PortDevice {
    public:
        uint8_t read8(uint16_t) override { return 0xFF; }
        void write8(uint16_t, uint8_t) override {}
        void write16(uint16_t, uint16_t) override {}
    };

    emu::PortDevice& deviceAt(uint16_t port) { return *route_[port]; }
    [[gnu::noinline]] void observedWrite8(uint16_t port, uint8_t value);
    [[gnu::noinline]] void observedWrite16(uint16_t port, uint16_t value);
    [[gnu::noinline]] uint8_t observedRead8(uint16_t port);

    OpenBus openBus_;
    std::array<emu::PortDevice*, 0x10000> route_;  // the device at each port
    PortObserver* observer_ = nullptr;
};

}  // namespace host
