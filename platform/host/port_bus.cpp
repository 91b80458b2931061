#include "platform/host/port_bus.h"

const HostPortHandlers* const* hostPortRoute = nullptr;

namespace host {

PortBus::PortBus() : watched_{this, watchedRead8, watchedWrite8, watchedWrite16} {
    watchedRoute_.fill(&watched_);
    attach(openBus_, 0, 0xFFFF);
    publish();
}

void PortBus::route(uint16_t first, uint16_t last, const HostPortHandlers& handlers) {
    const HostPortHandlers* entry = nullptr;
    for (std::size_t i = 0; i < deviceCount_; ++i)
        if (devices_[i].device == handlers.device) entry = &devices_[i];
    if (!entry) {
        if (deviceCount_ == devices_.size()) std::abort();  // more devices than a PC has
        devices_[deviceCount_] = handlers;
        entry = &devices_[deviceCount_++];
    }
    for (uint32_t port = first; port <= last; ++port) route_[port] = entry;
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
    const HostPortHandlers* const* table = observer_ || lock_ ? watchedRoute_.data() : route_.data();
    __atomic_store_n(&hostPortRoute, table, __ATOMIC_RELAXED);
}

uint8_t PortBus::watchedRead8(void* self, uint16_t port) {
    auto& bus = *static_cast<PortBus*>(self);
    auto access = bus.lock_ ? bus.lock_->mainFlowAccess() : std::unique_lock<std::mutex>();
    const HostPortHandlers* h = bus.route_[port];
    uint8_t value = h->read8(h->device, port);
    if (bus.observer_) bus.observer_->portAccess(PortObserver::Direction::In, 8, port, value);
    return value;
}

void PortBus::watchedWrite8(void* self, uint16_t port, uint8_t value) {
    auto& bus = *static_cast<PortBus*>(self);
    auto access = bus.lock_ ? bus.lock_->mainFlowAccess() : std::unique_lock<std::mutex>();
    if (bus.observer_) bus.observer_->portAccess(PortObserver::Direction::Out, 8, port, value);
    const HostPortHandlers* h = bus.route_[port];
    h->write8(h->device, port, value);
}

void PortBus::watchedWrite16(void* self, uint16_t port, uint16_t value) {
    auto& bus = *static_cast<PortBus*>(self);
    auto access = bus.lock_ ? bus.lock_->mainFlowAccess() : std::unique_lock<std::mutex>();
    if (bus.observer_) bus.observer_->portAccess(PortObserver::Direction::Out, 16, port, value);
    const HostPortHandlers* h = bus.route_[port];
    h->write16(h->device, port, value);
}

}  // namespace host
