#include "tools/play/jumps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "player/player_data.h"

namespace play {

namespace {

// The order list's next entry after the order under way that holds a
// pattern.
std::optional<int> nextOrder(const host::Playback& song) {
    for (int order = song.position().order + 1; order < int(playerData.orderCount); ++order)
        if (playerData.orderList[order] < orderSkip) return order;
    return std::nullopt;
}

}  // namespace

void land(host::Playback& song, const Jump& jump, const host::MusicEnd& end) {
    const uint64_t now = song.frames();
    switch (jump.kind) {
    case Jump::songStart: song.seek(0, end); break;
    case Jump::by: {
        const uint64_t step = uint64_t(std::llround(std::abs(jump.seconds) * song.frameRate()));
        if (jump.seconds < 0) song.seek(now > step ? now - step : 0, end);
        else song.seek(now + step, end);  // false at the music's end: the fade follows
        break;
    }
    case Jump::previousOrder: {
        // Where the song first played it; the song's start before the first.
        uint64_t to = 0;
        for (int order = song.position().order - 1; order >= 0; --order)
            if (auto frame = song.firstReadFrame(order, -1); frame && playerData.orderList[order] < orderSkip) {
                to = *frame;
                break;
            }
        song.seek(to, end);
        break;
    }
    case Jump::nextOrder: {
        auto order = nextOrder(song);
        if (!order) break;
        if (auto frame = song.firstReadFrame(*order, -1)) {
            song.seek(*frame, end);
            break;
        }
        // An order not played so far is looked for up to the end of the
        // next pass; where the song does not play it, it goes back to
        // where it stood.
        host::MusicEnd search = end;
        unsigned bound = song.passes() + 2;
        search.passes = end.passes ? std::min(end.passes, bound) : bound;
        if (!song.seekRow(*order, -1, search)) song.seek(now, end);
        break;
    }
    }
}

}  // namespace play
