// Walking the song: the order scan and a read position in the packed
// patterns that never leaves the memory the pattern block was loaded into.
// Shared by the row reader and the pattern break.
#pragma once

#include "loader/s3m_format.h"
#include "platform/platform.h"

// A row has at most one entry per channel. A longer row is cut after its
// 32nd entry and the rest reads as the next row, which bounds the work of one
// row read and of a 255-row skip.
constexpr int entriesPerRow = 32;

// The next order entry from orderPos under the rules for orderSkip and
// orderEnd; the end of the 256-entry list counts as an orderEnd. Returns the entry's position,
// or -1 when the list holds no pattern entry to reach.
int scanOrder();

// Makes the order entry at `position` the current pattern and puts the read
// position on its first row. A pattern number at or above patternCount plays
// as an empty pattern.
void enterPattern(int position);

// Ends the song: no row is read any more and every voice ramps down to
// silence.
void endSong();

// A read position in the packed patterns and how many bytes may be read
// from it: up to where it would leave the pattern block or wrap its
// offset. From there on every byte reads as 0, an empty row. Making a
// cursor selects its segment for the far reads that follow (farSelect): one
// cursor at a time, and no other far access while it reads.
struct PatternCursor {
    uint16_t offset;
    // At most 0xFFFF, more than one use of a cursor ever reads: a row is at
    // most 193 bytes, and a pattern break skips 255 rows at most.
    uint16_t left;
};

PatternCursor patternCursor(uint16_t segment, uint16_t offset);

inline uint8_t nextPatternByte(PatternCursor& cursor) {
    if (cursor.left == 0) return 0;
    --cursor.left;
    return farReadSelected8(cursor.offset++);
}

inline uint8_t peekPatternByte(const PatternCursor& cursor) {
    return cursor.left == 0 ? 0 : farReadSelected8(cursor.offset);
}

// The next entry head of the row, or s3mRowEnd at its end: the row's end
// byte, or a 33rd entry, which is left unread.
inline uint8_t nextEntryHead(PatternCursor& cursor, int entriesRead) {
    if (entriesRead == entriesPerRow && peekPatternByte(cursor) != s3mRowEnd) return s3mRowEnd;
    return nextPatternByte(cursor);
}

inline void skipPatternBytes(PatternCursor& cursor, uint8_t count) {
    uint16_t step = count < cursor.left ? count : cursor.left;
    cursor.offset = uint16_t(cursor.offset + step);
    cursor.left = uint16_t(cursor.left - step);
}

// The bytes that an entry head announces.
inline uint8_t entryDataSize(uint8_t head) {
    return uint8_t((head & s3mEntryNote ? 2 : 0) + (head & s3mEntryVolume ? 1 : 0) +
                   (head & s3mEntryCommand ? 2 : 0));
}

// Steps over one packed row by its entry heads alone.
inline void skipRow(PatternCursor& cursor) {
    for (int entries = 0;; ++entries) {
        uint8_t head = nextEntryHead(cursor, entries);
        if (head == s3mRowEnd) return;
        skipPatternBytes(cursor, entryDataSize(head));
    }
}
