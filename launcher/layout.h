// Where the launcher puts things: its memory block, the pattern buffer in
// it, and the card's port. The loader and every host that plays a module as
// the launcher does take them from here.
#pragma once

#include <stdint.h>

// The block the launcher keeps, counted from its PSP: 64 KB.
constexpr uint16_t launcherBlockParagraphs = 0x1000;
// In the PSP, which DOS builds: the two default file control blocks and the
// command tail, which the child gets as they are.
constexpr uint16_t pspFirstFcb = 0x5C;
constexpr uint16_t pspSecondFcb = 0x6C;
constexpr uint16_t pspCommandTail = 0x80;
// The program image begins behind the 256-byte PSP.
constexpr uint16_t programOffset = 0x100;
// PlayerData's place in the PSP's segment: the DOS image puts it here
// (platform/dos/com.ld checks it), and the emulated PC too, so that the far
// addresses of its tables are the same on both.
constexpr uint16_t playerDataOffset = 0x3C00;
// The pattern buffer: the code segment (the paragraph after the PSP) + 0x800,
// that is PSP + 0x810, or offset 0x8100 in the PSP's segment. The program,
// its data and its stack end below it.
constexpr uint16_t patternBufferParagraphs = 0x810;
constexpr uint16_t patternBufferOffset = patternBufferParagraphs * 16;
constexpr uint16_t stackBytes = 1024;
// The GF1 card's base port.
constexpr uint16_t gf1BasePort = 0x220;
// Memory a program can own ends where the display's memory begins.
constexpr uint16_t conventionalTopSegment = 0xA000;
