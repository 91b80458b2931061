// playerLoad: reads the module only through the host's reader routine, in
// this order: header, order list, instrument pointers, each instrument
// header, the first pattern pointer, all pattern pointers, the pattern
// block, then each sample's chunks.
//
// What a file cut short does not hold plays as nothing: a read that comes
// up short fills the rest of its place with what stands for "none" there,
// so that a cut file plays as the whole file would with silence in place of
// what is missing. A whole file never meets the fill.
#include "loader/loader.h"

#include "gf1/gf1.h"
#include "launcher/layout.h"
#include "loader/s3m_format.h"
#include "player/player_data.h"
#include "sequencer/song_position.h"

constexpr uint16_t patternReadSize = 0x8000;
// An S3M sample point is unsigned, the card's signed: each byte goes into
// card memory XOR this, which makes it signed and inverts the waveform (a
// file byte u is stored as 127 - u).
constexpr uint8_t sampleFlip = 0x7F;
constexpr uint32_t conventionalTop = uint32_t(conventionalTopSegment) * 16;

// The fill of a table's bytes past the file's end: channels not played,
// orders at the end marker, pointers to the last paragraph (past the end of
// any file whose tables end before it: what they point at is missing too).
// An instrument header's missing bytes are 0: no sample, or one without
// bytes. A sample byte past the end is filled with sampleFlip, which goes
// into card memory as 0: the point of silence.
constexpr uint8_t absent = 0xFF;

static ModuleReader moduleReader;

// One call of the reader kept by playerLoad; the bytes it delivered.
static uint16_t callReader(uint32_t position, uint16_t count, uint16_t segment, uint16_t offset) {
    return moduleReader(position, count, segment, offset);
}

// `count` bytes from the file into `destination`, in PlayerData; what the
// file does not hold, `fill`.
static void readInto(uint32_t position, uint16_t count, void* destination, uint8_t fill = absent) {
    FarAddress far = farAddressOf(destination);
    uint16_t got = callReader(position, count, far.segment, far.offset);
    for (uint8_t* byte = static_cast<uint8_t*>(destination) + got; got < count; ++got) *byte++ = fill;
}

static uint32_t paraToOffset(uint16_t paragraph) { return uint32_t(paragraph) * 16; }

// Writes the first `count` bytes of stagingBuffer to card memory from
// `address`, each XOR sampleFlip; returns the address after them. Each byte
// costs its five port writes and little else: the bytes go in runs that do
// not cross a 64 KB boundary of card memory, so that within a run only the
// address's low 16 bits change. The emulated PC may take a whole run in one
// step when nothing watches its bus.
static uint32_t uploadChunk(uint16_t count, uint32_t address) {
    const uint8_t* byte = playerData.stagingBuffer;
    for (uint16_t left = count; left != 0;) {
        uint16_t low = uint16_t(address);
        uint8_t high = uint8_t(address >> 16);
        uint32_t toBoundary = 0x10000u - low;
        uint16_t run = left < toBoundary ? left : uint16_t(toBoundary);
        left = uint16_t(left - run);
        address += run;
        if (portUploadRun(playerData.basePort, low, high, byte, run, sampleFlip)) {
            byte += run;
        } else {
            uint16_t end = uint16_t(low + run);
            do {
                gf1PokeDramAt(low, high, *byte++ ^ sampleFlip);
            } while (++low != end);
        }
    }
    return address;
}

static uint16_t word(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
static uint16_t minimum(uint16_t a, uint16_t b) { return a < b ? a : b; }

static uint8_t channelSide(uint8_t setting) {
    if (setting < s3mFirstRightChannel) return channelLeft;
    if (setting < s3mFirstUnplayedChannel) return channelRight;
    return channelOff;
}

static void readInstruments() {
    PlayerData& d = playerData;
    for (uint16_t i = 0; i < d.instrumentCount; ++i) {
        readInto(paraToOffset(word(&d.stagingBuffer[2 * i])), s3mInstrumentHeaderSize,
                 d.instrumentHeader, 0);
        const uint8_t* h = d.instrumentHeader;
        if (h[s3mInstrumentType] != s3mTypeSample) continue;  // the slot stays empty
        SampleSlot& slot = d.sampleTable[i];
        // Of the 32-bit fields only the low halves are taken.
        slot.dataParagraph = word(h + s3mSampleParagraph);
        slot.length = word(h + s3mSampleLength);
        slot.loopBegin = word(h + s3mLoopBegin);
        slot.loopEnd = word(h + s3mLoopEnd);
        slot.volume = h[s3mDefaultVolume];
        slot.freqNumeratorLow = uint32_t(word(h + s3mMiddleCRate)) * freqNumeratorPerHz;
        slot.freqNumeratorHigh = 0;
    }
}

// The lowest file paragraph of a non-empty sample; 0 when there is none.
static uint16_t findFirstSamplePara() {
    PlayerData& d = playerData;
    uint16_t first = 0;
    for (uint16_t i = 0; i < d.instrumentCount; ++i) {
        const SampleSlot& slot = d.sampleTable[i];
        if (slot.length != 0 && (first == 0 || slot.dataParagraph <= first))
            first = slot.dataParagraph;
    }
    return first;
}

// The pattern block's end in the file. The first sample's data bounds it;
// where it does not lie above pattern 0, the highest-placed pattern with its
// own length word does.
static uint32_t patternBlockFileEnd(uint16_t firstPattern) {
    PlayerData& d = playerData;
    if (d.firstSamplePara > firstPattern) return paraToOffset(d.firstSamplePara);
    uint16_t last = firstPattern;
    for (uint16_t p = 0; p < d.patternCount; ++p)
        if (d.patternTable[p] > last) last = d.patternTable[p];
    readInto(paraToOffset(last), 2, d.stagingBuffer, 0);
    return paraToOffset(last) + word(d.stagingBuffer);
}

// The size of the launcher's block, from its PSP, that reaches up to the
// linear address `end`.
static uint32_t blockParagraphsTo(uint32_t end) { return (end + 15) / 16 - pspSegment(); }

// Room for `bytes` of pattern data from the buffer: the launcher's block
// grows when the pattern block needs more than the 64 KB it keeps, if DOS
// can give all of it; what does not fit is not loaded. `blockParagraphs` is
// the block's size afterwards.
//
// A grow that fails is not harmless: MS-DOS 2.1 to 6.0 (and DOSBox) then
// make the block as large as they can before they report the failure, which
// would leave the child no memory. The block is set back to 64 KB at once,
// and the load goes on in that.
static uint32_t patternRoom(uint16_t bufferSegment, uint32_t bytes, uint32_t* blockParagraphs) {
    uint16_t psp = pspSegment();
    uint32_t bufferStart = uint32_t(bufferSegment) * 16;
    uint32_t blockEnd = (uint32_t(psp) + launcherBlockParagraphs) * 16;
    uint32_t room = blockEnd > bufferStart ? blockEnd - bufferStart : 0;
    *blockParagraphs = launcherBlockParagraphs;
    if (bytes <= room) return bytes;
    uint32_t wantedEnd = bufferStart + bytes;
    if (wantedEnd > conventionalTop) wantedEnd = conventionalTop;
    uint32_t paragraphs = blockParagraphsTo(wantedEnd);
    if (wantedEnd > blockEnd && paragraphs <= 0xFFFF) {
        if (dosResizeBlock(psp, uint16_t(paragraphs))) {
            room = wantedEnd - bufferStart;
            *blockParagraphs = paragraphs;
        } else {
            dosResizeBlock(psp, launcherBlockParagraphs);
        }
    }
    return bytes < room ? bytes : room;
}

// An entry that the file's end cuts in two is left out of the block: past
// the block's end the row reader reads 0, and the entry's missing fields
// would play as a note C-0 or a speed of 0. The pattern that the end cuts
// short is stepped through from its first row as the row reader steps
// through it, and the block ends after its last whole entry.
static void endAtAWholeEntry(uint16_t bufferSegment, uint16_t firstPattern) {
    PlayerData& d = playerData;
    // The highest-placed pattern that begins inside the block, in
    // paragraphs from the block's start.
    uint32_t blockBytes = d.patternBlockEnd - d.patternBlockStart;
    uint16_t blockParagraphs = uint16_t((blockBytes + 15) >> 4), cut = 0;
    for (uint16_t p = 0; p < d.patternCount; ++p) {
        uint16_t in = uint16_t(d.patternTable[p] - firstPattern);
        if (d.patternTable[p] >= firstPattern && in < blockParagraphs && in > cut) cut = in;
    }
    // Within the pattern's own segment; one that long is left as it is.
    uint32_t length = blockBytes - paraToOffset(cut);
    if (length <= s3mPatternFirstRow || length > 0xFFF0) return;
    uint16_t end = uint16_t(length), whole = s3mPatternFirstRow;
    uint16_t segment = uint16_t(bufferSegment + cut);
    farSelect(segment);
    for (uint16_t at = whole; at < end; whole = at) {
        uint8_t head = farReadSelected8(at++);
        if (head != s3mRowEnd) at = uint16_t(at + entryDataSize(head));
        if (at > end) break;
    }
    d.patternBlockEnd = uint32_t(segment) * 16 + whole;
}

// The block ends where the file does: a read that comes up short ends it,
// after the last whole entry. What the header claimed beyond that goes back
// to DOS for the child.
static void copyPatternBlock(uint16_t bufferSegment, uint16_t firstPattern) {
    PlayerData& d = playerData;
    uint32_t start = paraToOffset(firstPattern);
    uint32_t end = patternBlockFileEnd(firstPattern);
    uint32_t blockParagraphs;
    uint32_t left = patternRoom(bufferSegment, end > start ? end - start : 0, &blockParagraphs);
    d.patternBlockStart = uint32_t(bufferSegment) * 16;
    uint32_t loaded = 0;
    uint32_t position = start;
    uint16_t segment = bufferSegment;
    bool cutShort;
    for (;;) {  // a block of 0 bytes still makes one read of 0
        uint16_t count = uint16_t(left < patternReadSize ? left : patternReadSize);
        uint16_t got = minimum(callReader(position, count, segment, 0), count);
        loaded += got;
        cutShort = got < count;
        if (cutShort || left <= patternReadSize) break;
        left -= patternReadSize;
        position += patternReadSize;
        segment = uint16_t(segment + patternReadSize / 16);
    }
    d.patternBlockEnd = d.patternBlockStart + loaded;
    if (cutShort) endAtAWholeEntry(bufferSegment, firstPattern);
    uint32_t needed = blockParagraphsTo(d.patternBlockEnd);
    if (needed < launcherBlockParagraphs) needed = launcherBlockParagraphs;
    if (needed < blockParagraphs) dosResizeBlock(pspSegment(), uint16_t(needed));
}

// Rewrites each pattern's file paragraph as the segment where its data lies
// in the buffer; patterns stored outside the loaded block play as empty.
static void placePatterns(uint16_t bufferSegment, uint16_t firstPattern) {
    PlayerData& d = playerData;
    for (uint16_t p = 0; p < d.patternCount; ++p) {
        uint16_t filePara = d.patternTable[p];
        uint32_t at = d.patternBlockStart + paraToOffset(uint16_t(filePara - firstPattern));
        bool inside = filePara >= firstPattern && at < d.patternBlockEnd;
        d.patternTable[p] = inside ? uint16_t(bufferSegment + filePara - firstPattern) : emptyPatternSegment;
    }
}

static void uploadSamples() {
    PlayerData& d = playerData;
    uint32_t address = 0;
    for (uint16_t i = 0; i < d.instrumentCount; ++i) {
        SampleSlot& slot = d.sampleTable[i];
        if (slot.length == 0) continue;
        uint32_t file = paraToOffset(slot.dataParagraph);
        uint16_t cardPara = uint16_t(address / 16 + 1);  // the next paragraph strictly above
        slot.dataParagraph = cardPara;
        address = paraToOffset(cardPara);
        uint16_t left = slot.length;
        for (;;) {
            uint16_t count = minimum(left, stagingBufferSize);
            readInto(file, count, d.stagingBuffer, sampleFlip);
            address = uploadChunk(count, address);
            if (left <= stagingBufferSize) break;
            left = uint16_t(left - stagingBufferSize);
            file += stagingBufferSize;
        }
    }
}

uint16_t playerLoad(ModuleReader reader, uint16_t patternBufferSegment) {
    PlayerData& d = playerData;
    moduleReader = reader;
    d.patternSegment = patternBufferSegment;

    readInto(0, s3mHeaderSize, d.stagingBuffer);
    const uint8_t* header = d.stagingBuffer;
    for (int i = 0; i < channelCount; ++i)
        d.channelMap[i] = channelSide(header[s3mChannelSettings + i]);
    // The lists' positions follow the counts as stored; only what fits the
    // tables is read.
    uint16_t orders = word(header + s3mOrderCount),
             instruments = word(header + s3mInstrumentCount),
             patterns = word(header + s3mPatternCount);
    uint8_t speed = header[s3mInitialSpeed], tempo = header[s3mInitialTempo];
    readInto(s3mHeaderSize, minimum(orders, orderSlots), d.orderList);
    d.orderCount = minimum(orders, orderSlots);
    d.instrumentCount = minimum(instruments, instrumentSlots);
    d.patternCount = minimum(patterns, patternSlots);
    d.initialSpeed = d.speed = speed;
    d.initialTempo = d.tempo = tempo;

    uint32_t instrumentPointers = uint32_t(s3mHeaderSize) + orders;
    readInto(instrumentPointers, uint16_t(2 * d.instrumentCount), d.stagingBuffer);
    d.firstSamplePara = 0;
    readInstruments();
    d.firstSamplePara = findFirstSamplePara();

    uint32_t patternPointers = instrumentPointers + 2 * uint32_t(instruments);
    readInto(patternPointers, 2, d.stagingBuffer);
    uint16_t firstPattern = word(d.stagingBuffer);
    readInto(patternPointers, uint16_t(2 * d.patternCount), d.patternTable);

    copyPatternBlock(patternBufferSegment, firstPattern);
    placePatterns(patternBufferSegment, firstPattern);
    uploadSamples();
    return 0;
}
