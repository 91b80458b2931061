// The emulated PC's I/O port bus: one decode from a port to the device that
// answers there, and an observer that sees every access as it happens (the
// trace). Where no device answers, reads give 0xFF and writes vanish, as on
// an ISA bus with nothing at the address.
//
// The decode is a table of the device at each port (a byte, so the table is
// small and only the pages of ports that have a device are ever written)
// and each device's handlers: small routines made for the device's own type
// when it is attached, so that an access costs one indirect call into code
// where the device's handling is compiled inline (five of them reach the
// card for every sample byte while loading). A port that is a plain latch
// (the card's voice and register selects: more than half of what the card
// is sent) has an entry of its own, through which a byte written there is
// stored without a call. The system's port writes index the published
// tables themselves (platform/host/access.h). While an observer watches or
// another thread moves time, the handlers published for every device are
// the bus's own, which take the machine's lock, tell the observer and then
// use the device's.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "emu/port_device.h"
#include "emu/zeroed_memory.h"
#include "platform/host/access.h"
#include "platform/host/cpu.h"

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
    // `device` answers at the ports of its map (device.portMap(), a list of
    // emu::PortRange), in place of whatever did. Its read8, write8 and
    // write16 are called as `Device`'s own; at a latch of the map the bus
    // stores a byte written there itself, and reads and 16-bit writes are
    // the device's.
    template <class Device>
    void attach(Device& device) {
        for (const emu::PortRange& range : device.portMap())
            route(range.first, range.last, handlersOf(device, range.latch));
    }
    // nullptr: nobody watches.
    void setObserver(PortObserver* observer);
    // Whether an observer watches or the accesses take a lock.
    bool watched() const { return observer_ || lock_; }
    // Not null: another thread moves time, and every access of the main
    // flow takes `cpu`'s lock.
    void lockWith(Cpu* cpu);

    void write8(uint16_t port, uint8_t value) {
        const HostPortHandlers& h = hostPortAt(port);
        if (h.latch)
            *h.latch = value;
        else
            h.write8(h.device, port, value);
    }
    // One 16-bit bus cycle, as `out dx, ax`.
    void write16(uint16_t port, uint16_t value) {
        const HostPortHandlers& h = hostPortAt(port);
        h.write16(h.device, port, value);
    }
    uint8_t read8(uint16_t port) {
        const HostPortHandlers& h = hostPortAt(port);
        return h.read8(h.device, port);
    }

private:
    class OpenBus final : public emu::PortDevice {
    public:
        uint8_t read8(uint16_t) override { return 0xFF; }
        void write8(uint16_t, uint8_t) override {}
        void write16(uint16_t, uint16_t) override {}
    };

    template <class Device>
    static HostPortHandlers handlersOf(Device& device, uint8_t* latch) {
        static_assert(std::is_base_of_v<emu::PortDevice, Device>);
        return {&device, [](void* d, uint16_t p) { return static_cast<Device*>(d)->Device::read8(p); },
                [](void* d, uint16_t p, uint8_t v) { static_cast<Device*>(d)->Device::write8(p, v); },
                [](void* d, uint16_t p, uint16_t v) { static_cast<Device*>(d)->Device::write16(p, v); }, latch};
    }
    const HostPortHandlers& deviceAt(uint16_t port) const { return devices_[route_[port]]; }
    void route(uint16_t first, uint16_t last, const HostPortHandlers& handlers);
    void publish();
    static uint8_t watchedRead8(void* bus, uint16_t port);
    static void watchedWrite8(void* bus, uint16_t port, uint8_t value);
    static void watchedWrite16(void* bus, uint16_t port, uint16_t value);

    static constexpr std::size_t maxDevices = 16;
    OpenBus openBus_;
    // One entry per attached device and one per latch, the open bus first.
    std::array<HostPortHandlers, maxDevices> devices_{};
    std::size_t deviceCount_ = 0;
    emu::ZeroedMemory route_{0x10000};  // the device at each port
    std::array<HostPortHandlers, maxDevices> watched_{};  // the bus's own, for every device
    PortObserver* observer_ = nullptr;
    Cpu* lock_ = nullptr;
};

}  // namespace host
