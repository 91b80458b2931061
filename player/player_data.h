// PlayerData: the player's one memory area. Constant tables, the card
// settings, the module tables that the loader fills, the song position and
// the state of all 32 channels as parallel arrays indexed by channel.
#pragma once

#include "platform/platform.h"

constexpr int channelCount = 32;
constexpr int instrumentSlots = 100;
constexpr int orderSlots = 256;
constexpr int patternSlots = 256;
constexpr int noteCount = 96;
constexpr uint16_t stagingBufferSize = 4096;

// channelMap: the side of the stereo field a channel plays on.
constexpr uint8_t channelLeft = 0;
constexpr uint8_t channelRight = 1;
constexpr uint8_t channelOff = 0xFF;  // the channel is not played

// orderList entries besides pattern numbers.
constexpr uint8_t orderSkip = 0xFE;  // a marker the order scan steps over
constexpr uint8_t orderEnd = 0xFF;   // the end of the list: the scan turns back to its head

// patternTable: each pattern's segment. A pattern with nothing loaded (its
// data outside the loaded block, or a number at or above patternCount) plays
// from this one: segment 0 holds the interrupt vector table and lies below
// every pattern block, and rows are read only inside the block, so every
// row there reads as empty.
constexpr uint16_t emptyPatternSegment = 0;

// row: a pattern's rows are 0 to lastRow. Holding lastRow, the next read
// begins the next pattern.
constexpr uint8_t lastRow = 63;

// A sample's middle-C rate in Hz times this, divided by a period, is the
// card's frequency value for that period at 15 active voices: 1712 (the
// period of middle C) x 1024 (the value of one sample point per frame) /
// 41,160 frames per second is 42.6, taken as 42.
constexpr uint32_t freqNumeratorPerHz = 42;

struct SampleSlot {
    uint16_t dataParagraph;  // file paragraph as read; card paragraph after upload
    uint16_t length;         // bytes; 0 = no sample
    uint16_t loopBegin;
    uint16_t loopEnd;        // 0 = the sample does not loop
    uint16_t volume;         // 0..64, low byte used
    uint32_t freqNumeratorLow;   // middle-C rate x freqNumeratorPerHz, 48 bits
    uint16_t freqNumeratorHigh;
};

struct PlayerData {
    // Constant tables.
    uint8_t volumeTable[65];
    uint8_t sineTable[32];
    uint32_t periodTable[noteCount];
    uint8_t masterVolume;  // shared with the main flow: sharedLoad8/sharedStore8

    // Card and interrupt settings.
    uint16_t basePort;
    FarAddress savedTimerVector;

    // Module tables.
    uint8_t channelMap[channelCount];  // channelLeft, channelRight or channelOff
    uint8_t panTable[channelCount];
    uint8_t orderList[orderSlots];
    SampleSlot sampleTable[instrumentSlots];
    uint16_t orderCount;
    uint16_t instrumentCount;
    uint16_t patternCount;
    uint16_t patternTable[patternSlots];
    uint16_t firstSamplePara;
    // The pattern block as loaded: linear addresses of its first byte and of
    // the byte after its last. Pattern data is read only inside them.
    uint32_t patternBlockStart;
    uint32_t patternBlockEnd;
    uint8_t instrumentHeader[36];
    uint8_t stagingBuffer[stagingBufferSize];

    // Song state.
    uint32_t rowsPlayed;  // shared with the main flow: sharedLoad32/sharedStore32
    uint8_t subTick;  // every interrupt changes it; the fade's clock: sharedLoad8/sharedStore8
    uint8_t initialSpeed;
    uint8_t initialTempo;
    uint8_t tickCounter;
    uint8_t speed;
    uint8_t tempo;    // shared with the fade: sharedLoad8/sharedStore8
    int16_t orderPos;  // index into orderList; -1 stands one before the first entry
    uint8_t row;
    uint16_t patternSegment;
    uint16_t patternOffset;
    uint8_t songEnded;  // 1: the order list holds no pattern to play; nothing more is read

    // ChannelState.
    uint8_t active[channelCount];
    uint8_t noteTrigger[channelCount];
    uint8_t freqChanged[channelCount];
    uint16_t sampleAddr[channelCount];
    uint16_t sampleLength[channelCount];
    uint16_t sampleOffset[channelCount];
    uint8_t looped[channelCount];
    uint16_t loopBegin[channelCount];
    uint16_t loopEnd[channelCount];
    uint8_t volume[channelCount];
    uint8_t outputVolume[channelCount];
    uint8_t note[channelCount];
    uint32_t period[channelCount];
    uint32_t basePeriod[channelCount];
    uint32_t freqValue[channelCount];
    uint32_t freqNumeratorLow[channelCount];
    uint16_t freqNumeratorHigh[channelCount];
    uint8_t command[channelCount];
    uint8_t info[channelCount];
    uint8_t lastCommand[channelCount];
    uint8_t arpeggioOn[channelCount];
    uint8_t arpX[channelCount];
    uint8_t arpY[channelCount];
    uint32_t arpFreqX[channelCount];
    uint32_t arpFreqY[channelCount];
    uint8_t arpStep[channelCount];
    uint8_t vibratoPos[channelCount];
    uint8_t noteCut[channelCount];  // 1: the voice falls silent on the next tick (a note cut)
};

// The bytes of four neighbouring channels in one per-channel array as one
// word: a single test passes over the four channels at once.
inline uint32_t fourChannels(const uint8_t* first) {
    uint32_t four;
    __builtin_memcpy(&four, first, sizeof four);
    return four;
}

// Zero for every channel in one per-channel array, four channels a store.
inline void clearChannels(uint8_t (&array)[channelCount]) {
    const uint32_t zero = 0;
#pragma GCC unroll 8
    for (int first = 0; first < channelCount; first += 4)
        __builtin_memcpy(&array[first], &zero, sizeof zero);
}

// PlayerData as the program image holds it before it runs: the constant
// tables, masterVolume 64, subTick and tickCounter 1, everything else zero.
extern PlayerData playerDataImage;

// The area itself, at playerDataOffset in the program's segment
// (launcher/layout.h): on DOS it is the image, which the linker puts there;
// on the emulated PC it lies at the same place in conventional memory, a
// copy of the image, so that far addresses of its tables mean the same on
// both.
#if defined(MUZAK_DOS)
inline constexpr PlayerData& playerData = playerDataImage;
#else
extern PlayerData& playerData;
#endif
