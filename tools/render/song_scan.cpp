/*
 * Plays a module without mixing, one timer interrupt at a time, and notes the frame at which each
 * pass ends. The state of the row reader and the song position are taken before an interrupt and
 * matched with the counters after it, which tells what the interrupt read and whether a row began.
 * musicFrames then works out the length of any number of passes from what the scan recorded.
 */
#include "tools/render/song_scan.h"

#include <algorithm>
#include <cmath>

#include "loader/s3m_format.h"
#include "player/player_data.h"
#include "tools/render/packed_row.h"

namespace render {

uint64_t SongScan::musicFrames(unsigned passes) const {
    if (passes == 0) return ended ? endFrame : 0;
    if (passEnds.size() >= passes) return passEnds[passes - 1];
    // A first pass that did not finish lasts to where the scan stopped, at most the cap. For four
    // passes with ends at 1000 and 1800, first is 1000 and later 800, so the total is 1000 + 3 *
    // 800 = 3400.
    uint64_t first = passEnds.empty() ? std::min(endFrame, passCap) : passEnds[0];
    if (passes == 1) return first;
    uint64_t later = passEnds.size() >= 2 ? passEnds[1] - passEnds[0] : ended ? endFrame - first : passCap;
    uint64_t total = first + (passes - 1) * later;
    return ended ? std::min(total, endFrame) : total;
}

namespace {

// Where the reader stands, taken before each interrupt.
struct ReaderState {
    bool readsRow;
    bool newPattern;  // the row read begins the next pattern of the order list
    uint16_t offset;
};

ReaderState readerState() {
    const PlayerData& d = playerData;
    return {host::songRules::readsRow(d), host::songRules::readsNextPattern(d), d.patternOffset};
}

// The read position of the row just read, as block offsets.
PlayedRow rowRead(const ReaderState& before) {
    const PlayerData& d = playerData;
    PlayedRow r{};
    // The segment is read after the interrupt, the offset comes from before it: a row that begins
    // a pattern lies in the segment now set, at the fixed first-row offset, and any other where
    // the cursor stood.
    uint32_t segmentBase = uint32_t(d.patternSegment) * 16;
    uint32_t linear = segmentBase + (before.newPattern ? s3mPatternFirstRow : before.offset);
    // The row returned here has start and limit both 0, so it reads as empty.
    if (linear < d.patternBlockStart || linear >= d.patternBlockEnd) return r;
    // The reader's cursor never leaves the block nor wraps its offset.
    uint32_t end = std::min(d.patternBlockEnd, segmentBase + 0x10000);
    r.start = linear - d.patternBlockStart;
    r.limit = end - d.patternBlockStart;
    return r;
}

void keepPatternBlock(host::Playback& song, SongScan& scan) {
    const PlayerData& d = playerData;
    const uint8_t* memory = song.machine().memory().data();
    scan.patternBlock.assign(memory + d.patternBlockStart, memory + d.patternBlockEnd);
    int patterns = std::min<int>(d.patternCount, patternSlots);
    for (int p = 0; p < patterns; ++p) {
        uint32_t linear = uint32_t(d.patternTable[p]) * 16;
        bool inside = linear >= d.patternBlockStart && linear < d.patternBlockEnd;
        // Pushed for patterns outside too, so that the index stays the pattern's number.
        scan.patternStarts.push_back(inside ? int64_t(linear - d.patternBlockStart) : -1);
    }
}

}  // namespace

bool scanSong(const host::ModuleSource& module, const ScanRequest& request, SongScan* result, std::string* error) {
    SongScan& scan = *result;
    scan = {};
    host::Playback::Options options;
    options.mix = false;  // only the timing counts here
    host::Playback song(options);
    if (!song.load(module, error)) return false;
    scan.patternBlockBytes = song.summary().patternBlockBytes;
    if (request.keepRows) keepPatternBlock(song, scan);
    song.start();
    scan.frameRate = song.frameRate();
    scan.activeVoices = song.machine().card().activeVoices();
    scan.passCap = uint64_t(std::llround(longestPassSeconds * scan.frameRate));
    PlayedRow pending{};
    uint32_t named = 0;  // channels that have named an instrument so far
    for (uint64_t interrupts = 0; scan.passEnds.size() < request.passes && !song.songEnded(); ++interrupts) {
        uint64_t passStart = scan.passEnds.empty() ? 0 : scan.passEnds.back();
        // The cap counts from the last pass's end, so each pass gets its full length.
        if (song.frames() - passStart >= scan.passCap) break;
        if (request.interruptLimit && interrupts == request.interruptLimit) break;
        // A row's position is the one before the interrupt that begins it: that
        // interrupt runs the row's commands, a jump among them.
        host::SongPosition before = song.position();
        ReaderState reader = readerState();
        const uint32_t rowsBefore = song.passCount().rowsSeen;
        song.advance(SIZE_MAX, nullptr);
        // Held until the row count moves, which need not be at this same interrupt; cleared after
        // that, so a row counted without a read is kept as empty.
        if (reader.readsRow && request.keepRows) pending = rowRead(reader);
        if (song.passCount().rowsSeen != rowsBefore) {
            // Asked after the interrupt: a row whose interrupt completes the first pass is no
            // longer kept.
            if (request.keepRows && song.passes() == 0) {
                pending.order = before.order;
                pending.pattern = before.pattern;
                pending.row = before.row;
                pending.frame = song.frames();
                scan.rows.push_back(pending);
                if (request.untilNamed) {
                    for (const Cell& cell : readPackedRow(scan.patternBlock, pending.start, pending.limit).cells)
                        if (cell.instrument && *cell.instrument != 0) named |= uint32_t(1) << (cell.channel & 31);
                    // Other channels may have named instruments as well: with 0b101 wanted, a
                    // named of 0b111 masks to 0b101 and stops the scan.
                    if ((named & request.untilNamed) == request.untilNamed) break;
                }
            }
            pending = {};
        }
        if (song.passes() > scan.passEnds.size()) scan.passEnds.push_back(song.frames());
    }
    scan.ended = song.songEnded();
    scan.endFrame = song.frames();
    // Without a finished pass this is the rows seen up to the stop.
    scan.firstPassRows = song.passes() ? song.firstPassRows() : song.passCount().rowsSeen;
    return true;
}

}  // namespace render
