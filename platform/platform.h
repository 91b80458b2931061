// The seam between the system and the machine it runs on: port I/O, far
// memory, DOS services and interrupt vectors. Freestanding: the system
// includes nothing else. platform/dos implements it on a real PC,
// platform/host on the emulated PC.
#pragma once

#include <stddef.h>
#include <stdint.h>

// A real-mode far address. Offset first, as DOS and the interrupt vector
// table store it.
struct FarAddress {
    uint16_t offset;
    uint16_t segment;
};

// Port I/O and far memory. On DOS each is the instruction itself, inline
// (platform/dos/access.h); on the emulated PC an access to the machine's
// bus or memory (platform/host/access.h).
//
// Port I/O: the 16-bit write is one access to the port, as `out dx, ax`.
//   void portWrite8(uint16_t port, uint8_t value);
//   void portWrite16(uint16_t port, uint16_t value);
//   uint8_t portRead8(uint16_t port);
// Conventional memory at segment:offset (linear address segment * 16 +
// offset):
//   uint8_t farRead8(uint16_t segment, uint16_t offset);
// A run of reads in one segment, as a row of pattern data is read: farSelect
// loads the segment once (on DOS into FS), then each farReadSelected8 reads
// one byte at an offset in it. Any other far access ends the run.
//   void farSelect(uint16_t segment);
//   uint8_t farReadSelected8(uint16_t offset);
// A port write of a byte of the program's own data, as `outsb`: writes the
// byte at `from` to the port and returns the address of the next one.
//   const uint8_t* portWriteNext8(uint16_t port, const uint8_t* from);
//
// A run of the GF1 upload, taken by the machine in one step where it can:
// for each i below `count`, the port writes of one byte into card memory
// (register select 0x43, the address's bits 0..15, `low` + i, at the data-low
// port as a word; register select 0x44, `high` at the data-high port;
// bytes[i] ^ `flip` at the card-memory port), the card at `port` (its base).
// Returns true when the machine has put the bytes into card memory and left
// the card as those writes would; false when the caller must make them. On
// DOS it makes those writes itself, by a loop written for the 386
// (platform/dos/upload_run.cpp); the emulated PC puts the bytes in at once,
// but not while its bus is watched.
//   bool portUploadRun(uint16_t port, uint16_t low, uint8_t high, const uint8_t* bytes,
//                      uint16_t count, uint8_t flip);
//
// (high:low) / divisor, for a high word below the divisor, where the
// quotient fits 32 bits: on DOS the 386's one divide of EDX:EAX.
//   uint32_t divideWide(uint32_t high, uint32_t low, uint32_t divisor);
#if defined(MUZAK_DOS)
#include "platform/dos/access.h"
#else
#include "platform/host/access.h"
inline const uint8_t* portWriteNext8(uint16_t port, const uint8_t* from) {
    portWrite8(port, *from);
    return from + 1;
}
inline uint32_t divideWide(uint32_t high, uint32_t low, uint32_t divisor) {
    return uint32_t((uint64_t(high) << 32 | low) / divisor);
}
#endif
bool portUploadRun(uint16_t port, uint16_t low, uint8_t high, const uint8_t* bytes, uint16_t count,
                   uint8_t flip);

// The far address of an object of the program's own data.
FarAddress farAddressOf(const void* object);

// The segment of the program's PSP, as DOS hands it to the program.
uint16_t pspSegment();

// DOS parameter block of load-and-execute (function 4B00h).
struct ExecParams {
    uint16_t environmentSegment;  // 0: a copy of the caller's environment
    FarAddress commandTail;
    FarAddress firstFcb;
    FarAddress secondFcb;
};

// int 21h services. Results that DOS reports through the carry flag come
// back as a flag; callers that must not look at them simply do not.
bool dosResizeBlock(uint16_t segment, uint16_t paragraphs);                     // 4Ah
bool dosOpenReadOnly(const char* name, uint16_t* handle);                       // 3Dh, mode 0
void dosSeek(uint16_t handle, uint32_t position);                               // 42h, from start
uint16_t dosRead(uint16_t handle, uint16_t count, uint16_t segment, uint16_t offset);  // 3Fh
void dosClose(uint16_t handle);                                                 // 3Eh
void dosExec(const char* name, ExecParams* params);                             // 4B00h
void dosTerminate(uint8_t code);                                                // 4Ch
FarAddress dosGetVector(uint8_t number);                                        // 35h
void dosSetVector(uint8_t number, FarAddress handler);                          // 25h

// The far address of the platform's interrupt-8 entry, which runs
// tickHandler with every register of the interrupted program preserved.
FarAddress tickEntryAddress();

// Values shared between the main flow and the interrupt handler: one
// indivisible access each, as a single mov is on the PC.
inline uint8_t sharedLoad8(const uint8_t* p) { return __atomic_load_n(p, __ATOMIC_RELAXED); }
inline void sharedStore8(uint8_t* p, uint8_t v) { __atomic_store_n(p, v, __ATOMIC_RELAXED); }
inline uint32_t sharedLoad32(const uint32_t* p) { return __atomic_load_n(p, __ATOMIC_RELAXED); }
inline void sharedStore32(uint32_t* p, uint32_t v) { __atomic_store_n(p, v, __ATOMIC_RELAXED); }
