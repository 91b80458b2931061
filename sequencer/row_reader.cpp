// The row reader: follows the order list and decodes one packed row into
// ChannelState, one timer interrupt before the row's first tick.
#include "loader/s3m_format.h"
#include "player/player_data.h"
#include "sequencer/command_list.h"
#include "sequencer/divide48.h"
#include "sequencer/sequencer.h"
#include "sequencer/song_position.h"

#if defined(MUZAK_DOS)
#include "platform/dos/row_pass.h"
#else
constexpr int instrumentsNamed = instrumentSlots;  // numbers 1..100

// Stands for every instrument number that names no sampleTable record.
static const SampleSlot emptySlot = {};

static uint8_t boundedVolume(uint8_t volume) { return volume > maxVolume ? maxVolume : volume; }

// An instrument's default volume and sample become the channel's, for the
// note of this entry and those that follow.
static void takeInstrument(uint8_t ch, uint8_t instrument) {
    PlayerData& d = playerData;
    const SampleSlot& slot =
        instrument <= instrumentsNamed ? d.sampleTable[instrument - 1] : emptySlot;
    d.volume[ch] = boundedVolume(uint8_t(slot.volume));
    computeOutputVolume(ch);
    d.sampleAddr[ch] = slot.dataParagraph;
    d.sampleLength[ch] = slot.length;
    d.loopBegin[ch] = slot.loopBegin;
    d.loopEnd[ch] = slot.loopEnd;
    d.looped[ch] = slot.loopEnd != 0;
    d.freqNumeratorLow[ch] = slot.freqNumeratorLow;
    d.freqNumeratorHigh[ch] = slot.freqNumeratorHigh;
}

static void setPeriodFromNote(uint8_t ch) {
    PlayerData& d = playerData;
    uint8_t note = d.note[ch] < noteCount ? d.note[ch] : noteCount - 1;
    d.period[ch] = d.basePeriod[ch] = d.periodTable[note];
}

// Note and instrument bytes. Instrument 0 keeps the channel's sample and
// volume. A note byte past the period table (s3mNoNote among them) starts
// nothing; s3mNoteCut cuts the voice on the row's first tick.
static void readNote(uint8_t ch, uint8_t noteByte, uint8_t instrument) {
    PlayerData& d = playerData;
    if (instrument != 0) takeInstrument(ch, instrument);
    if (noteByte == s3mNoteCut) {
        d.noteCut[ch] = 1;
        d.noteTrigger[ch] = 0;
        return;
    }
    int note = (noteByte >> 4) * 12 + (noteByte & 0x0F);
    if (note >= noteCount) return;
    d.noteTrigger[ch] = 1;
    d.active[ch] = 1;
    d.noteCut[ch] = 0;
    d.note[ch] = uint8_t(note);
    setPeriodFromNote(ch);
    computeFreq(ch);
}

static void readCommand(uint8_t ch, uint8_t command, uint8_t info) {
    PlayerData& d = playerData;
    d.command[ch] = command;
    if (info == 0 && d.lastCommand[ch] == command && commandRemembersInfo(command)) return;
    d.info[ch] = info;
    d.arpStep[ch] = 0;
    d.vibratoPos[ch] = 0;
}

static void readEntries(PatternCursor& cursor) {
    PlayerData& d = playerData;
    for (int entries = 0;; ++entries) {
        uint8_t head = nextEntryHead(cursor, entries);
        if (head == s3mRowEnd) return;
        uint8_t ch = head & s3mEntryChannel;
        if (d.channelMap[ch] == channelOff) {
            skipPatternBytes(cursor, entryDataSize(head));
            continue;
        }
        if (head & s3mEntryNote) {
            uint8_t noteByte = nextPatternByte(cursor);
            readNote(ch, noteByte, nextPatternByte(cursor));
        }
        if (head & s3mEntryVolume) {
            d.volume[ch] = boundedVolume(nextPatternByte(cursor));
            computeOutputVolume(ch);
        }
        if (head & s3mEntryCommand) {
            uint8_t command = nextPatternByte(cursor);
            readCommand(ch, command, nextPatternByte(cursor));
        }
    }
}

#endif

void readRow() {
    PlayerData& d = playerData;
    clearChannels(d.command);
    if (d.songEnded) {
        // Nothing more is read.
    } else if (d.row == lastRow) {
        int position = scanOrder();
        if (position < 0) {
            endSong();
        } else {
            enterPattern(position);
            d.row = 0;
        }
    } else {
        d.row = uint8_t(d.row + 1);
    }
    if (!d.songEnded) {
        PatternCursor cursor = patternCursor(d.patternSegment, d.patternOffset);
#if defined(MUZAK_DOS)
        // By hand on the 386 (platform/dos/row_pass.cpp), entry for entry
        // as readEntries.
        d.patternOffset = dosReadEntries(cursor.offset, cursor.left);
#else
        readEntries(cursor);
        d.patternOffset = cursor.offset;
#endif
        for (int group = 0; group < channelCount; group += 4) {
            if (fourChannels(&d.command[group]) == 0) continue;
            for (int ch = group; ch < group + 4; ++ch)
                if (d.command[ch] != 0) d.lastCommand[ch] = d.command[ch];
        }
    }
    clearChannels(d.arpeggioOn);
}
