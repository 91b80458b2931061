/*
 * Plays the module silently in a playback of its own and notes the frame counts at which its
 * passes close, then turns those counts into the length of a given number of loops.
 */
#include "tools/play/song_length.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "platform/host/playback.h"

namespace play {

SongLength measureSong(const std::filesystem::path& module, bool firstOnly, double capSeconds) {
    host::Playback song;
    SongLength length;
    if (!song.load(module, nullptr)) return length;
    song.start();
    length.cap = uint64_t(std::llround(capSeconds * song.frameRate()));
    uint64_t passStart = 0;
    // The cap counts from the start of the pass under way, so a long first pass still leaves the
    // second its full allowance.
    while (!song.songEnded() && song.frames() - passStart < length.cap) {
        unsigned before = song.passes();
        song.advance(SIZE_MAX, nullptr);
        if (song.passes() == before) continue;
        if (song.passes() > 1) {
            length.laterPass = song.frames() - passStart;
            return length;
        }
        length.firstPass = length.laterPass = passStart = song.frames();
        if (firstOnly) return length;
    }
    // The song ended, or the pass under way never does: it ends here.
    if (song.songEnded()) length.songEnd = song.frames();
    if (length.firstPass == 0)
        length.firstPass = length.laterPass = song.frames();
    else
        length.laterPass = song.frames() - passStart;
    return length;
}

uint64_t SongLength::frames(unsigned loops) const {
    if (loops == 0) return songEnd;
    // With a firstPass of 1000 and a laterPass of 800, three loops give 1000 + 2 * 800 = 2600
    // frames.
    uint64_t total = firstPass + (loops - 1) * laterPass;
    return songEnd ? std::min(total, songEnd) : total;
}

}  // namespace play
