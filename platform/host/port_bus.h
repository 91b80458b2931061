// The emulated PC's I/O port bus: one decode from a port to the device that
// answers there, and an observer that sees every access as it happens (the
// trace). Where no device answers, reads give 0xFF and writes vanish, as on
// an ISA bus with nothing at the address.
//
// Each port leads to its device's handlers: small routines made for the
// device's own type when it is attached, so that an access costs one
// indirect call into code where the device's handling is compiled inline
// (five of them go to the card for every sample byte while loading).
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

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
    // Its read8, write8 and write16 are called as `Device`'s own.
    template <class Device>
    void attach(Device& device, uint16_t first, uint16_t last) {
        static_assert(std::is_base_of_v<emu::PortDevice, Device>);
        route(first, last,
              {&device, [](void* d, uint16_t p) { return static_cast<Device*>(d)->Device::read8(p); },
               [](void* d, uint16_t p, uint8_t v) { static_cast<Device*>(d)->Device::write8(p, v); },
               [](void* d, uint16_t p, uint16_t v) { static_cast<Device*>(d)->Device::write16(p, v); }});
    }
    // nullptr: nobody watches, and an access costs only its decode.
    void setObserver(PortObserver* observer) { observer_ = observer; }

    void write8(uint16_t port, uint8_t value) {
        if (observer_) [[unlikely]]
            return observedWrite8(port, value);
        const Handlers& h = *route_[port];
        h.write8(h.device, port, value);
    }
    // One 16-bit bus cycle, as `out dx, ax`.
    void write16(uint16_t port, uint16_t value) {
        if (observer_) [[unlikely]]
            return observedWrite16(port, value);
        const Handlers& h = *route_[port];
        h.write16(h.device, port, value);
    }
    uint8_t read8(uint16_t port) {
        if (observer_) [[unlikely]]
            return observedRead8(port);
        const Handlers& h = *route_[port];
        return h.read8(h.device, port);
    }

private:
    struct Handlers {
        void* device;
        uint8_t (*read8)(void*, uint16_t);
        void (*write8)(void*, uint16_t, uint8_t);
        void (*write16)(void*, uint16_t, uint16_t);
    };

    class OpenBus final : public emu::PortDevice {
    public:
        uint8_t read8(uint16_t) override { return 0xFF; }
        void write8(uint16_t, uint8_t) override {}
        void write16(uint16_t, uint16_t) override {}
    };

    void route(uint16_t first, uint16_t last, const Handlers& handlers);
    [[gnu::noinline]] void observedWrite8(uint16_t port, uint8_t value);
    [[gnu::noinline]] void observedWrite16(uint16_t port, uint16_t value);
    [[gnu::noinline]] uint8_t observedRead8(uint16_t port);

    OpenBus openBus_;
    std::array<Handlers, 16> devices_{};  // one entry per attached device
    std::size_t deviceCount_ = 0;
    std::array<const Handlers*, 0x10000> route_;  // the handlers at each port
    PortObserver* observer_ = nullptr;
};

}  // namespace host
