// The S3M loader: module tables into PlayerData, the pattern block into the
// launcher's buffer, the samples into card memory.
#pragma once

#include <stdint.h>

#include "player/player.h"

// One call of the reader kept by playerLoad; the bytes it delivered.
uint16_t callReader(uint32_t position, uint16_t count, uint16_t segment, uint16_t offset);
uint32_t paraToOffset(uint16_t paragraph);
// Writes the first `count` bytes of stagingBuffer to card memory from
// `address`, each XOR 0x7F (unsigned to inverted signed); returns the
// address after them.
uint32_t uploadChunk(uint16_t count, uint32_t address);

// After playerLoad, patternBlockStart and patternBlockEnd in PlayerData
// bound the loaded pattern block. A pattern stored outside it gets the
// segment of patternBlockEnd (rounded up), where nothing is loaded, so that
// the row reader, which reads only inside the block, plays it as empty.
