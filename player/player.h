// The player's entry points, called by the launcher in this order:
// playerInit, playerLoad, playerStart, playerStop.
#pragma once

#include <stdint.h>

// The module reader a host hands to playerLoad: positions the module file at
// `position` from its start, reads `count` bytes to segment:offset and
// returns how many it delivered (fewer at the end of the file).
typedef uint16_t (*ModuleReader)(uint32_t position, uint16_t count, uint16_t segment,
                                 uint16_t offset);

void playerInit(uint16_t basePort);
uint16_t playerLoad(ModuleReader reader, uint16_t patternBufferSegment);
void playerStart();
void playerStop();
uint32_t playerRowsPlayed();

// Song state back at the start of the order list (part of playerStart).
void resetSongState();
