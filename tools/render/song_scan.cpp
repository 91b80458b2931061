#include "tools/render/song_scan.h"

#include <algorithm>


namespace render {

uint64_t SongScan::musicFrames(unsigned passes) const {
    const uint64_t cap = uint64_t(longestPassSeconds * frameRate) * passes;
    if (passEnds.size() >= passes) return std::min(passEnds[passes - 1], cap);
    if (ended) return std::min(endFrame, cap);
    if (passEnds.size() < 2) return cap;
    uint64_t repeat = passEnds[1] - passEnds[0];
    return std::min(cap, passEnds[1] + (passes - 2) * repeat);
}

SongScan scanSong(const tools::ModuleFile& module, unsigned passes, bool keepRows) {
    SongScan scan;
    host::Playback song;
    song.load(module.source());
    scan.patternBlockBytes = song.summary().patternBlockBytes;
    song.start();
    // Only the timing counts here: the card's mix can leave every voice out.
    for (int voice = 0; voice < 32; ++voice) song.machine().card().setMuted(voice, true);
    scan.frameRate = song.frameRate();
    scan.activeVoices = song.machine().card().activeVoices();
    const uint64_t passCap = uint64_t(longestPassSeconds * scan.frameRate);
    uint32_t rowsSeen = 0;
    while (scan.passEnds.size() < passes && !song.songEnded()) {
        uint64_t passStart = scan.passEnds.empty() ? 0 : scan.passEnds.back();
        if (song.frames() - passStart >= passCap) break;
        // A row's position is the one before the interrupt that begins it: that
        // interrupt runs the row's commands, a jump among them.
        host::SongPosition before = song.position();
        song.advance(SIZE_MAX, nullptr);
        host::SongPosition after = song.position();
        if (after.rowsPlayed != rowsSeen) {
            rowsSeen = after.rowsPlayed;
            if (keepRows && song.passes() == 0) scan.rows.push_back({before.order, before.row});
        }
        if (song.passes() > scan.passEnds.size()) scan.passEnds.push_back(song.frames());
    }
    scan.ended = song.songEnded();
    scan.endFrame = song.frames();
    scan.firstPassRows = song.passes() ? song.firstPassRows() : rowsSeen;
    return scan;
}

}  // namespace render
