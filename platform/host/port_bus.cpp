#include "platform/host/port_bus.h"

#include <algorithm>
#include <cstdlib>

namespace host {

PortBus::PortBus() : devices_{&openBus_} {}

void PortBus::attach(emu::PortDevice& device, uint16_t first, uint16_t last) {
    auto known = std::find(devices_.begin(), devices_.end(), &device);
    uint8_t index = uint8_t(known - devices_.begin());
    if (known == devices_.end()) {
        if (devices_.size() == 0x100) std::abort();  // more devices than a byte can route
        devices_.push_back(&device);
    }
    for (uint32_t port = first; port <= last; ++port) route_[port] = index;
}

}  // namespace host
