// Port I/O and far memory on DOS: the platform interface's accesses as the
// instructions themselves, inline wherever the system uses them.
#pragma once

#include "platform/dos/cpu.h"

inline void portWrite8(uint16_t port, uint8_t value) { outb(port, value); }
inline void portWrite16(uint16_t port, uint16_t value) { outw(port, value); }
inline uint8_t portRead8(uint16_t port) { return inb(port); }
inline const uint8_t* portWriteNext8(uint16_t port, const uint8_t* from) {
    return outsb(port, from);
}

inline uint8_t farRead8(uint16_t segment, uint16_t offset) {
    setFs(segment);
    return fsRead8(offset);
}

inline void farSelect(uint16_t segment) { setFs(segment); }
inline uint8_t farReadSelected8(uint16_t offset) { return fsRead8(offset); }

inline uint32_t divideWide(uint32_t high, uint32_t low, uint32_t divisor) {
    return divl(high, low, divisor);
}
