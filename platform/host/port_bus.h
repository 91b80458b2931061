// The emulated PC's I/O port bus: one decode from a port to the device that
// answers there, and an observer that sees every access as it happens (the
// trace). Where no device answers, reads give 0xFF and writes vanish, as on
// an ISA bus with nothing at the address.
//
// The decode is a table of an entry per port (platform/host/access.h): the
// latch at that port, or the handlers of the device that answers there:
// small routines made for the device's own type when it is attached, so
// that an access costs one indirect call into code where the device's
// handling is compiled inline (five of them reach the card for every sample
// byte while loading). A byte written to a latch (the card's voice and
// register selects: more than half of what the card is sent) is stored
// without a call. Only the pages of ports that have a device are ever
// written, and an empty entry is the bus's own way: a second table of the
// device at each port, a byte each, and the open bus where there is none.
// The system's port writes index the published table themselves. While an
// observer watches or another thread moves time, the table published is one
// of empty entries only, so that every access takes the bus's own way,
// which takes the machine's lock, tells the observer and then uses the
// device's handlers.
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
            route(range.first, range.last, handlersOf(device), range.latch);
    }
    // nullptr: nobody watches.
    void setObserver(PortObserver* observer);
    // Whether an observer watches or the accesses take a lock.
    bool watched() const { return observer_ || lock_; }
    // Not null: another thread moves time, and every access of the main
    // flow takes `cpu`'s lock.
    void lockWith(Cpu* cpu);

    // As the system's accesses go.
    void write8(uint16_t port, uint8_t value) { hostPortStore8(hostPortRoute(port), port, value); }
    // One 16-bit bus cycle, as `out dx, ax`.
    void write16(uint16_t port, uint16_t value) { hostPortStore16(hostPortRoute(port), port, value); }
    uint8_t read8(uint16_t port) { return hostPortLoad8(hostPortRoute(port), port); }

    // The bus's own way (hostPortRead8, hostPortWrite8 and hostPortWrite16).
    uint8_t ownRead8(uint16_t port);
    void ownWrite8(uint16_t port, uint8_t value);
    void ownWrite16(uint16_t port, uint16_t value);

private:
    class OpenBus final : public emu::PortDevice {
    public:
        uint8_t read8(uint16_t) override { return 0xFF; }
        void write8(uint16_t, uint8_t) override {}
        void write16(uint16_t, uint16_t) override {}
    };
    // What answers at a port: a device's handlers, and a latch of it.
    struct Device {
        HostPortHandlers handlers;
        uint32_t* latch;
    };

    template <class D>
    static HostPortHandlers handlersOf(D& device) {
        static_assert(std::is_base_of_v<emu::PortDevice, D>);
        return {&device, [](void* d, uint16_t p) { return static_cast<D*>(d)->D::read8(p); },
                [](void* d, uint16_t p, uint8_t v) { static_cast<D*>(d)->D::write8(p, v); },
                [](void* d, uint16_t p, uint16_t v) { static_cast<D*>(d)->D::write16(p, v); }};
    }
    const HostPortHandlers& handlersAt(uint16_t port) const { return devices_[deviceAt_[port]].handlers; }
    void route(uint16_t first, uint16_t last, const HostPortHandlers& handlers, uint32_t* latch);
    void publish();
    MainFlowAccess access() { return lock_ ? lock_->mainFlowAccess() : MainFlowAccess(); }
    void tell(PortObserver::Direction direction, uint8_t width, uint16_t port, uint32_t value) {
        if (observer_) observer_->portAccess(direction, width, port, value);
    }

    static constexpr std::size_t maxDevices = 16;
    static constexpr std::size_t portCount = 0x10000;
    OpenBus openBus_;
    // One entry per attached device and one per latch, the open bus first.
    std::array<Device, maxDevices> devices_{};
    std::size_t deviceCount_ = 0;
    emu::ZeroedMemory deviceAt_{portCount};  // an index into devices_ for each port
    emu::ZeroedMemory routes_{portCount * sizeof(uintptr_t)};       // the table published
    emu::ZeroedMemory ownWayOnly_{portCount * sizeof(uintptr_t)};   // never written
    PortObserver* observer_ = nullptr;
    Cpu* lock_ = nullptr;
};

}  // namespace host
