// Port writes and far memory on the emulated PC, inline wherever the system
// uses them: a port write is one call through the bus's route table, which
// names the device at each port, to that device's handlers, or, at a port
// that is a plain latch, the store of the byte into it (while the trace
// watches or another thread moves time, the handlers published for every
// device are the bus's watched and locked path instead); far memory is
// conventional memory itself. Reads of a port stay calls into the machine:
// they are few (the card's registers read back, the delay port, the
// display's status, where the display lets time pass).
#pragma once

#include <stddef.h>
#include <stdint.h>

struct HostPortHandlers {
    void* device;
    uint8_t (*read8)(void* device, uint16_t port);
    void (*write8)(void* device, uint16_t port, uint8_t value);
    void (*write16)(void* device, uint16_t port, uint16_t value);
    // Not null: a byte written to the port is only kept here, for the
    // device to use later, and write8 need not be called.
    uint8_t* latch;
};

// Set by the machine's port bus: the device at each port, as an index into
// the published handlers (0: nothing answers).
extern const uint8_t* hostPortDevice;
extern const HostPortHandlers* hostPortHandlers;
extern uint8_t* hostConventionalMemory;

inline const HostPortHandlers& hostPortAt(uint16_t port) {
    return __atomic_load_n(&hostPortHandlers, __ATOMIC_RELAXED)[hostPortDevice[port]];
}
#if defined(MUZAK_PORT_CALLS)
// The fuzzers' build: the writes are calls into the machine, which is not
// instrumented, so that the fuzzed system's code carries no coverage
// callbacks for the bus's indirect calls.
void portWrite8(uint16_t port, uint8_t value);
void portWrite16(uint16_t port, uint16_t value);
#else
inline void portWrite8(uint16_t port, uint8_t value) {
    const HostPortHandlers& h = hostPortAt(port);
    if (h.latch) {
        *h.latch = value;
        return;
    }
    h.write8(h.device, port, value);
}
inline void portWrite16(uint16_t port, uint16_t value) {
    const HostPortHandlers& h = hostPortAt(port);
    h.write16(h.device, port, value);
}
#endif
uint8_t portRead8(uint16_t port);

// Linear addresses wrap at 1 MB, as on a PC with the A20 line off: no
// segment and offset reach outside conventional memory.
inline uint8_t* hostFarByte(uint16_t segment, uint16_t offset) {
    return hostConventionalMemory + ((uint32_t(segment) * 16 + offset) & 0xFFFFF);
}
inline uint8_t farRead8(uint16_t segment, uint16_t offset) { return *hostFarByte(segment, offset); }

// The segment of a run of reads (only the interrupt handler's row reader
// makes them).
extern uint16_t hostSelectedSegment;
inline void farSelect(uint16_t segment) { hostSelectedSegment = segment; }
inline uint8_t farReadSelected8(uint16_t offset) { return farRead8(hostSelectedSegment, offset); }
