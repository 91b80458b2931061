// One-instruction helpers for real mode: port I/O, segment registers and
// memory in other segments. Other segments are reached through FS only;
// DS, ES and SS always hold the program's own segment, as the compiler
// assumes.
#pragma once

#include <stdint.h>

inline void outb(uint16_t port, uint8_t value) {
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}
inline void outw(uint16_t port, uint16_t value) {
    asm volatile("outw %0, %1" : : "a"(value), "Nd"(port));
}
// The byte at DS:SI to the port; SI steps forwards (the direction flag is
// clear wherever the program runs).
inline const uint8_t* outsb(uint16_t port, const uint8_t* from) {
    asm volatile("outsb" : "+S"(from) : "d"(port), "m"(*from));
    return from;
}
inline uint8_t inb(uint16_t port) {
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

// EDX:EAX / divisor; the quotient must fit 32 bits (high < divisor), or
// the processor raises its divide fault.
inline uint32_t divl(uint32_t high, uint32_t low, uint32_t divisor) {
    uint32_t quotient, remainder;
    asm("divl %4" : "=a"(quotient), "=d"(remainder) : "a"(low), "d"(high), "rm"(divisor));
    return quotient;
}

inline uint16_t getCs() {
    uint16_t segment;
    asm("movw %%cs, %0" : "=rm"(segment));
    return segment;
}
inline uint16_t getDs() {
    uint16_t segment;
    asm("movw %%ds, %0" : "=rm"(segment));
    return segment;
}
inline void setFs(uint16_t segment) { asm volatile("movw %0, %%fs" : : "rm"(segment)); }

// Offsets are widened to 32 bits for the address; the high half is zero, so
// the access stays inside the segment's 64 KB.
inline uint8_t fsRead8(uint16_t offset) {
    uint8_t value;
    asm volatile("movb %%fs:(%1), %0" : "=q"(value) : "r"(uint32_t(offset)) : "memory");
    return value;
}
inline uint16_t fsRead16(uint16_t offset) {
    uint16_t value;
    asm volatile("movw %%fs:(%1), %0" : "=r"(value) : "r"(uint32_t(offset)) : "memory");
    return value;
}
