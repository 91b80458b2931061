#include "platform/host/port_bus.h"

const uintptr_t* hostPortRoutes = nullptr;

namespace host {

// The open bus is device 0, at every port that no device takes: the table
// of devices starts as zeros, and so do the routes, which send every port
// the bus's own way until a device is attached there.
PortBus::PortBus() {
    devices_[deviceCount_++] = {handlersOf(openBus_), nullptr};
    publish();
}

void PortBus::route(uint16_t first, uint16_t last, const HostPortHandlers& handlers, uint32_t* latch) {
    std::size_t index = 0;
    while (index < deviceCount_ && (devices_[index].handlers.device != handlers.device || devices_[index].latch != latch))
        ++index;
    if (index == deviceCount_) {
        if (deviceCount_ == maxDevices) std::abort();  // more devices than a PC has
        devices_[deviceCount_++] = {handlers, latch};
    }
    const uintptr_t entry = latch ? reinterpret_cast<uintptr_t>(latch) + hostPortLatch
                                  : reinterpret_cast<uintptr_t>(&devices_[index].handlers);
    auto* routes = reinterpret_cast<uintptr_t*>(routes_.data());
    for (uint32_t port = first; port <= last; ++port) {
        deviceAt_[port] = uint8_t(index);
        routes[port] = entry;
    }
}

void PortBus::setObserver(PortObserver* observer) {
    observer_ = observer;
    publish();
}

void PortBus::lockWith(Cpu* cpu) {
    lock_ = cpu;
    publish();
}

void PortBus::publish() {
    const uint8_t* routes = watched() ? ownWayOnly_.data() : routes_.data();
    __atomic_store_n(&hostPortRoutes, reinterpret_cast<const uintptr_t*>(routes), __ATOMIC_RELAXED);
}

uint8_t PortBus::ownRead8(uint16_t port) {
    const HostPortHandlers& h = handlersAt(port);
    if (!watched()) return h.read8(h.device, port);
    auto held = access();
    uint8_t value = h.read8(h.device, port);
    tell(PortObserver::Direction::In, 8, port, value);
    return value;
}

void PortBus::ownWrite8(uint16_t port, uint8_t value) {
    const Device& d = devices_[deviceAt_[port]];
    if (!watched()) {
        if (d.latch)
            *d.latch = value;
        else
            d.handlers.write8(d.handlers.device, port, value);
        return;
    }
    auto held = access();
    tell(PortObserver::Direction::Out, 8, port, value);
    d.handlers.write8(d.handlers.device, port, value);  // the device's own, latch or not
}

void PortBus::ownWrite16(uint16_t port, uint16_t value) {
    const HostPortHandlers& h = handlersAt(port);
    auto held = access();
    tell(PortObserver::Direction::Out, 16, port, value);
    h.write16(h.device, port, value);
}

}  // namespace host
