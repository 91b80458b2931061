// The order scan, pattern entry, the end of the song and the bounded read
// position in the pattern block.
#include "sequencer/song_position.h"

#include "loader/s3m_format.h"
#include "player/player_data.h"

int scanOrder() {
    const PlayerData& d = playerData;
    int position = d.orderPos;
    if (position < -1 || position >= orderSlots) position = -1;
    // Turning back twice in one scan means that the stretch from the head of
    // the list to its first end marker holds no pattern entry: the scan
    // would never end.
    int turns = 0;
    for (;;) {
        ++position;
        uint8_t entry = position < orderSlots ? d.orderList[position] : orderEnd;
        if (entry < orderSkip) return position;
        if (entry == orderEnd) {
            if (++turns == 2) return -1;
            position = -1;
        }
    }
}

void enterPattern(int position) {
    PlayerData& d = playerData;
    uint8_t pattern = d.orderList[position];
    d.orderPos = int16_t(position);
    d.patternSegment = pattern < d.patternCount ? d.patternTable[pattern] : emptyPatternSegment;
    d.patternOffset = s3mPatternFirstRow;
}

void endSong() {
    PlayerData& d = playerData;
    d.songEnded = 1;
    clearChannels(d.command);
    clearChannels(d.noteTrigger);
    clearChannels(d.noteCut);
    clearChannels(d.arpeggioOn);
    clearChannels(d.volume);
    clearChannels(d.outputVolume);  // below volumeTable: the voice ramps to silence
}

// patternBlockStart and patternBlockEnd, set by the loader, bound the
// pattern block in linear conventional memory.
PatternCursor patternCursor(uint16_t segment, uint16_t offset) {
    const PlayerData& d = playerData;
    PatternCursor cursor = {offset, 0};
    farSelect(segment);
    uint32_t linear = uint32_t(segment) * 16 + offset;
    if (linear < d.patternBlockStart || linear >= d.patternBlockEnd) return cursor;
    uint32_t left = d.patternBlockEnd - linear;
    uint32_t toWrap = 0x10000u - offset;
    if (toWrap < left) left = toWrap;
    cursor.left = uint16_t(left < 0xFFFF ? left : 0xFFFF);
    return cursor;
}
