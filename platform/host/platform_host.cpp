// The platform interface on the emulated PC: what is not inline in
// access.h. The DOS services are in dos_services.cpp.
#include <cstdlib>

#include "platform/host/machine.h"
#include "platform/platform.h"

using host::Machine;

// Bound during static initialisation, which builds the machine if nothing has yet; start-up code
// in other files must not call these routines before that.
static Machine& machine = Machine::instance();

uint8_t hostPortRead8(uint16_t port) { return machine.bus().ownRead8(port); }
void hostPortWrite8(uint16_t port, uint8_t value) { machine.bus().ownWrite8(port, value); }
void hostPortWrite16(uint16_t port, uint16_t value) { machine.bus().ownWrite16(port, value); }

#if defined(MUZAK_PORT_CALLS)
void portWrite8(uint16_t port, uint8_t value) { machine.bus().write8(port, value); }
void portWrite16(uint16_t port, uint16_t value) { machine.bus().write16(port, value); }
uint8_t portRead8(uint16_t port) { return machine.bus().read8(port); }
#endif

bool portUploadRun(uint16_t port, uint16_t low, uint8_t high, const uint8_t* bytes, uint16_t count, uint8_t flip) {
    return machine.uploadRun(port, low, high, bytes, count, flip);
}

FarAddress farAddressOf(const void* object) {
    auto position = static_cast<const uint8_t*>(object) - host::conventional(host::pspSegmentValue, 0);
    // An object 0x1234 bytes past the start of the PSP's segment gets offset 0x1234. Only the 64
    // KB from there can be expressed, since the segment returned is fixed.
    if (position < 0 || position > 0xFFFF) std::abort();  // not the program's data
    return {uint16_t(position), host::pspSegmentValue};
}

uint16_t pspSegment() { return host::pspSegmentValue; }

// dosSetVector and Cpu::take compare vector 8 with this value; with another there, tickHandler is
// not run.
FarAddress tickEntryAddress() { return host::tickEntryVector; }
