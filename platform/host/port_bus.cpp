/*
 * Maps each port to an index into a handler table and publishes both through globals, so a port
 * access can find its device without the bus object. Attaching fills the port table; setting an
 * observer or a lock only swaps the handler table, so the same indices must work in both.
 */
#include "platform/host/port_bus.h"

const uint8_t* hostPortDevice = nullptr;
const HostPortHandlers* hostPortHandlers = nullptr;

namespace host {

// The open bus is device 0, at every port that no device takes: the route
// table starts as zeros.
PortBus::PortBus() {
    // Every slot is filled now, so an index that route() hands out later is valid here too. The
    // null latch sends latch writes through watchedWrite8 as well.
    watched_.fill({this, watchedRead8, watchedWrite8, watchedWrite16, nullptr});
    devices_[deviceCount_++] = handlersOf(openBus_, nullptr);
    hostPortDevice = route_.data();
    publish();
}

void PortBus::route(uint16_t first, uint16_t last, const HostPortHandlers& handlers) {
    // A device attached again reuses its entry; the same device with another latch gets a new one.
    std::size_t index = 0;
    while (index < deviceCount_ &&
           (devices_[index].device != handlers.device || devices_[index].latch != handlers.latch))
        ++index;
    if (index == deviceCount_) {
        if (deviceCount_ == maxDevices) std::abort();  // more devices than a PC has
        devices_[deviceCount_++] = handlers;
    }
    // A 16-bit counter would wrap after port 0xFFFF and never end.
    for (uint32_t port = first; port <= last; ++port) route_[port] = uint8_t(index);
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
    const HostPortHandlers* handlers = observer_ || lock_ ? watched_.data() : devices_.data();
    __atomic_store_n(&hostPortHandlers, handlers, __ATOMIC_RELAXED);
}

uint8_t PortBus::watchedRead8(void* self, uint16_t port) {
    auto& bus = *static_cast<PortBus*>(self);
    auto access = bus.lock_ ? bus.lock_->mainFlowAccess() : MainFlowAccess();
    const HostPortHandlers& h = bus.deviceAt(port);
    uint8_t value = h.read8(h.device, port);
    // Told after the read, when the value is known; writes are told before the device acts.
    if (bus.observer_) bus.observer_->portAccess(PortObserver::Direction::In, 8, port, value);
    return value;
}

void PortBus::watchedWrite8(void* self, uint16_t port, uint8_t value) {
    auto& bus = *static_cast<PortBus*>(self);
    auto access = bus.lock_ ? bus.lock_->mainFlowAccess() : MainFlowAccess();
    if (bus.observer_) bus.observer_->portAccess(PortObserver::Direction::Out, 8, port, value);
    const HostPortHandlers& h = bus.deviceAt(port);
    h.write8(h.device, port, value);  // the device's own, latch or not
}

void PortBus::watchedWrite16(void* self, uint16_t port, uint16_t value) {
    auto& bus = *static_cast<PortBus*>(self);
    auto access = bus.lock_ ? bus.lock_->mainFlowAccess() : MainFlowAccess();
    if (bus.observer_) bus.observer_->portAccess(PortObserver::Direction::Out, 16, port, value);
    const HostPortHandlers& h = bus.deviceAt(port);
    h.write16(h.device, port, value);
}

}  // namespace host
