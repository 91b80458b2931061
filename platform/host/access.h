// Port writes and far memory on the emulated PC, inline wherever the system
// uses them: a port write is one look at the bus's route table, whose entry
// for the port is the latch a byte written there is stored into (the card's
// voice and register selects: more than half of what the card is sent), or
// the handlers of the device that answers there, called at once. Where the
// entry is empty (no device, or the trace watches, or another thread moves
// time) the write goes the bus's own way, which routes, watches and locks.
// A read goes the same way. Far memory is conventional memory itself.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct HostPortHandlers {
    void* device;
    uint8_t (*read8)(void* device, uint16_t port);
    void (*write8)(void* device, uint16_t port, uint8_t value);
    void (*write16)(void* device, uint16_t port, uint16_t value);
};

// An entry of the route table: 0, the bus's own way; the address of a
// latch with hostPortLatch added; or the address of a device's handlers.
// A latch is a 32-bit word, so that a store into it cannot change what the
// system's code holds in bytes and halves (its port numbers among them),
// which the compiler may then keep in registers from one write to the next.
constexpr uintptr_t hostPortLatch = 1;

// Set by the machine's port bus: an entry for each of the 65,536 ports.
extern const uintptr_t* hostPortRoutes;
extern uint8_t* hostConventionalMemory;

// The bus's own way, for every access the route table leaves to it.
uint8_t hostPortRead8(uint16_t port);
void hostPortWrite8(uint16_t port, uint8_t value);
void hostPortWrite16(uint16_t port, uint16_t value);

inline uintptr_t hostPortRoute(uint16_t port) { return __atomic_load_n(&hostPortRoutes, __ATOMIC_RELAXED)[port]; }
inline void hostPortStore8(uintptr_t route, uint16_t port, uint8_t value) {
    if (route & hostPortLatch) {
        *reinterpret_cast<uint32_t*>(route - hostPortLatch) = value;
    } else if (route != 0) {
        const auto* h = reinterpret_cast<const HostPortHandlers*>(route);
        h->write8(h->device, port, value);
    } else {
        hostPortWrite8(port, value);
    }
}
inline uint8_t hostPortLoad8(uintptr_t route, uint16_t port) {
    if (route != 0 && !(route & hostPortLatch)) {
        const auto* h = reinterpret_cast<const HostPortHandlers*>(route);
        return h->read8(h->device, port);
    }
    return hostPortRead8(port);  // a latch is read back by its device
}
inline void hostPortStore16(uintptr_t route, uint16_t port, uint16_t value) {
    if (route != 0 && !(route & hostPortLatch)) {
        const auto* h = reinterpret_cast<const HostPortHandlers*>(route);
        h->write16(h->device, port, value);
    } else {
        hostPortWrite16(port, value);  // a word at a latch is the device's
    }
}

#if defined(MUZAK_PORT_CALLS)
// The fuzzers' build: the writes are calls into the machine, which is not
// instrumented, so that the fuzzed system's code carries no coverage
// callbacks for the bus's indirect calls.
void portWrite8(uint16_t port, uint8_t value);
void portWrite16(uint16_t port, uint16_t value);
uint8_t portRead8(uint16_t port);
#else
inline void portWrite8(uint16_t port, uint8_t value) { hostPortStore8(hostPortRoute(port), port, value); }
inline void portWrite16(uint16_t port, uint16_t value) { hostPortStore16(hostPortRoute(port), port, value); }
inline uint8_t portRead8(uint16_t port) { return hostPortLoad8(hostPortRoute(port), port); }
#endif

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
