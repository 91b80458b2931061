// The Scream Tracker 3 module format, as far as the player reads it: the
// module header, the instrument header and the packed pattern rows. Every
// multi-byte value is little-endian; a parapointer is a file position / 16.
#pragma once

#include <stdint.h>

// Module header, the file's first bytes. The order list follows it, then
// one parapointer per instrument header, then one per pattern.
constexpr uint16_t s3mHeaderSize = 0x60;
constexpr uint16_t s3mOrderCount = 0x20;       // 16 bits
constexpr uint16_t s3mInstrumentCount = 0x22;  // 16 bits
constexpr uint16_t s3mPatternCount = 0x24;     // 16 bits
constexpr uint16_t s3mInitialSpeed = 0x31;     // 8 bits
constexpr uint16_t s3mInitialTempo = 0x32;     // 8 bits
constexpr uint16_t s3mChannelSettings = 0x40;  // one byte per channel 0..31

// Channel settings 0..7 are left channels, 8..15 right ones; 16 and up
// (with the disabled ones from 0x80 and the unused 0xFF) are not played.
constexpr uint8_t s3mFirstRightChannel = 8;
constexpr uint8_t s3mFirstUnplayedChannel = 16;

// Instrument header: the leading part the player reads.
constexpr uint16_t s3mInstrumentHeaderSize = 0x24;
constexpr uint16_t s3mInstrumentType = 0x00;   // 8 bits
constexpr uint16_t s3mSampleParagraph = 0x0E;  // low 16 bits of the data's parapointer
constexpr uint16_t s3mSampleLength = 0x10;     // bytes, 32 bits
constexpr uint16_t s3mLoopBegin = 0x14;        // 32 bits
constexpr uint16_t s3mLoopEnd = 0x18;          // 32 bits
constexpr uint16_t s3mDefaultVolume = 0x1C;    // 8 bits, 0..64
constexpr uint16_t s3mMiddleCRate = 0x20;      // Hz, 32 bits
constexpr uint8_t s3mTypeSample = 1;

// Packed pattern: a 16-bit length word, then 64 rows. A row is a run of
// entries closed by a zero byte; an entry is its head and the bytes the head
// announces, in the order of the bits below.
constexpr uint16_t s3mPatternFirstRow = 2;  // behind the length word
constexpr uint8_t s3mRowEnd = 0x00;
constexpr uint8_t s3mEntryChannel = 0x1F;  // channel 0..31
constexpr uint8_t s3mEntryNote = 0x20;     // a note byte and an instrument byte follow
constexpr uint8_t s3mEntryVolume = 0x40;   // a volume byte follows
constexpr uint8_t s3mEntryCommand = 0x80;  // a command byte and an info byte follow

// Note byte: octave in the high nibble, semitone 0..11 in the low one.
constexpr uint8_t s3mNoteCut = 0xFE;
constexpr uint8_t s3mNoNote = 0xFF;
