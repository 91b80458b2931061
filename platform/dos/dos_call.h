// int 21h through one register structure. dosCall loads every register from
// it, calls DOS and stores what DOS returned: the general registers, the
// flags and ES (DS comes back as it was given).
#pragma once

#include <stdint.h>

struct DosRegisters {
    uint32_t eax, ebx, ecx, edx, esi, edi, ebp, eflags;
    uint16_t ds, es;
};

constexpr uint32_t flagCarry = 0x0001;
constexpr uint32_t flagInterrupt = 0x0200;

// A register set for function `ax` with the program's own DS and ES, and
// the carry flag set: a call that DOS does not carry out reads as failed.
DosRegisters dosRegisters(uint16_t ax);

// Afterwards DS, ES, SS and the stack are the program's own again, whatever
// DOS left in them (load-and-execute keeps nothing of the caller's). The
// argument comes on the stack, whatever convention the rest of the build
// uses.
extern "C" [[gnu::regparm(0)]] void dosCall(DosRegisters* registers);

inline bool dosFailed(const DosRegisters& r) { return (r.eflags & flagCarry) != 0; }
