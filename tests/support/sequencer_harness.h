// Songs for the sequencer's tests placed straight into PlayerData and
// conventional memory, and packed rows written byte by byte.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <vector>

#include "player/player_data.h"
#include "tools/s3m/module_builder.h"
#include "support/trace_helpers.h"

namespace seq {

using Bytes = std::vector<uint8_t>;
using test::Lines;

// Where the harness puts the pattern block: the launcher's pattern buffer.
constexpr uint16_t harnessPatternSegment = 0x1810;
// Each placed pattern gets 0x100 paragraphs (4 KB) of the block.
constexpr uint16_t harnessPatternParagraphs = 0x100;

// A packed pattern of the rows named (row number, its entries); the rest
// are empty.
Bytes packPattern(const std::map<int, std::vector<s3m::Entry>>& rows);

// A fresh machine (tracing on) after playerInit(0x220): channels 0 to 7
// played (left, right alternating), the rest not; one pattern slot per
// placed pattern; speed 6, tempo 125.
void resetSong();

// Puts packed bytes as pattern `number` into the block and makes the block
// (and patternCount) reach past it.
void placePattern(int number, const Bytes& packed);
void setOrders(std::initializer_list<uint8_t> orders);

// Instrument `number` (1..100): a sample at card paragraph `paragraph`.
SampleSlot& setInstrument(int number, uint16_t paragraph, uint16_t length, uint8_t volume,
                          uint32_t c2spd = 8363);

// Runs playerStart with tracing on and drops its trace.
void startSong();

// The interrupt handler's trace lines since the last take, then cleared.
Lines takeIrqTrace();

}  // namespace seq
