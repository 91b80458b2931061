#include "platform/host/port_bus.h"

namespace host {

PortBus::PortBus() { route_.fill(&openBus_); }

void PortBus::attach(emu::PortDevice& device, uint16_t first, uint16_t last) {
    for (uint32_t port = first; port <= last; ++port) route_[port] = &device;
}

void PortBus::observedWrite8(uint16_t port, uint8_t value) {
    observer_->portAccess(PortObserver::Direction::Out, 8, port, value);
    deviceAt(port).write8(port, value);
}

void PortBus::observedWrite16(uint16_t port, uint16_t value) {
    observer_->portAccess(PortObserver::Direction::Out, 16, port, value);
    deviceAt(port).write16(port, value);
}

uint8_t PortBus::observedRead8(uint16_t port) {
    uint8_t value = deviceAt(port).read8(port);
    observer_->portAccess(PortObserver::Direction::In, 8, port, value);
    return value;
}

}  // namespace host
