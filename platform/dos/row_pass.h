// The row reader's decoding of a packed row (sequencer/row_reader.cpp)
// written out by hand for the 386: the same ChannelState from the same
// bytes, in fewer instructions than the compiler finds.
#pragma once

#include <stdint.h>

// readEntries on DOS: decodes the row at `offset` of the selected pattern
// segment (FS), of which `left` bytes may be read; returns the offset after
// it.
extern "C" uint16_t dosReadEntries(uint16_t offset, uint16_t left);

// Works out the card addresses of the instruments' samples that the reader
// hands on to a note start: once the samples are on the card, before the
// timer is hooked (dosPreparePasses calls it).
extern "C" void dosPrepareInstruments();

// Bit c for each channel c whose output level dosReadEntries worked out from
// the master volume; the caller clears it before the row is read.
extern "C" uint32_t dosRowLevels;
