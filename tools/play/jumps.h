// Where a move that a key asks for lands in the song, for every front end:
// each lands where a play from the song's start would stand
// (host::Playback::seek), within the music that `end` bounds.
#pragma once

#include "platform/host/playback.h"
#include "tools/play/commands.h"

namespace play {

// Moves `song` (its frames all played out, nothing owed) by `jump`.
void land(host::Playback& song, const Jump& jump, const host::MusicEnd& end);

}  // namespace play
