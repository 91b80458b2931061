#include "platform/host/port_bus.h"

namespace host {

PortBus::PortBus() {
    attach(openBus_, 0, 0xFFFF);
}

void PortBus::route(uint16_t first, uint16_t last, const Handlers& handlers) {
    const Handlers* entry = nullptr;
    for (std::size_t i = 0; i < deviceCount_; ++i)
        if (devices_[i].device == handlers.device) entry = &devices_[i];
    if (!entry) {
        if (deviceCount_ == devices_.size()) std::abort();  // more devices than a PC has
        devices_[deviceCount_] = handlers;
        entry = &devices_[deviceCount_++];
    }
    for (uint32_t port = first; port <= last; ++port) route_[port] = entry;
}

void PortBus::observedWrite8(uint16_t port, uint8_t value) {
    observer_->portAccess(PortObserver::Direction::Out, 8, port, value);
    const Handlers& h = *route_[port];
    h.write8(h.device, port, value);
}

void PortBus::observedWrite16(uint16_t port, uint16_t value) {
    observer_->portAccess(PortObserver::Direction::Out, 16, port, value);
    const Handlers& h = *route_[port];
    h.write16(h.device, port, value);
}

uint8_t PortBus::observedRead8(uint16_t port) {
    const Handlers& h = *route_[port];
    uint8_t value = h.read8(h.device, port);
    observer_->portAccess(PortObserver::Direction::In, 8, port, value);
    return value;
}

}  // namespace host
