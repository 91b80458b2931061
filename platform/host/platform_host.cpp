// The platform interface on the emulated PC: port I/O and far memory. The
// DOS services are in dos_services.cpp.
#include <cstdlib>

#include "platform/host/machine.h"
#include "platform/platform.h"

using host::Machine;

// The port routines run five times per sample byte while loading.
static Machine& machine = Machine::instance();

void portWrite8(uint16_t port, uint8_t value) { machine.portWrite8(port, value); }
void portWrite16(uint16_t port, uint16_t value) { machine.portWrite16(port, value); }
uint8_t portRead8(uint16_t port) { return machine.portRead8(port); }

static uint8_t* at(uint16_t segment, uint16_t offset) { return machine.memory().at(segment, offset); }

uint8_t farRead8(uint16_t segment, uint16_t offset) { return *at(segment, offset); }
uint16_t farRead16(uint16_t segment, uint16_t offset) {
    return uint16_t(farRead8(segment, offset) | farRead8(segment, uint16_t(offset + 1)) << 8);
}
void farWrite8(uint16_t segment, uint16_t offset, uint8_t value) { *at(segment, offset) = value; }

static uint16_t selectedSegment;
void farSelect(uint16_t segment) { selectedSegment = segment; }
uint8_t farReadSelected8(uint16_t offset) { return farRead8(selectedSegment, offset); }
void farWrite16(uint16_t segment, uint16_t offset, uint16_t value) {
    farWrite8(segment, offset, uint8_t(value));
    farWrite8(segment, uint16_t(offset + 1), uint8_t(value >> 8));
}

FarAddress farAddressOf(const void* object) {
    auto position = static_cast<const uint8_t*>(object) - host::conventional(host::pspSegmentValue, 0);
    if (position < 0 || position > 0xFFFF) std::abort();  // not the program's data
    return {uint16_t(position), host::pspSegmentValue};
}

uint16_t pspSegment() { return host::pspSegmentValue; }

FarAddress tickEntryAddress() { return host::tickEntryVector; }
