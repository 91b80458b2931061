#include "block_play.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "face.h"
#include "player/player_data.h"
#include "tools/render/song_scan.h"

namespace face {

bool BlockPlay::begin(std::string* error) {
    // The scan plays the song on the one machine there is: before the song.
    song_.reset();
    render::SongScan scan;
    if (!render::scanSong(module().source(), {}, &scan, error)) return false;
    firstPassFrames_ = scan.firstPassFrames();
    song_.emplace();
    if (!song_->load(module().source(), error)) {
        song_.reset();
        return false;
    }
    song_->start();
    rate_ = song_->frameRate();
    pending_.clear();
    ending_ = finished_ = false;
    // A new module plays with every channel heard; the gain and the loop stay.
    mix_.paused = false;
    mix_.heard = UINT32_MAX;
    heardOnCard_ = ~mix_.heard;  // set on the card before the first block
    gainOnCard_ = mix_.gainDb + 1;
    applyMix();
    return true;
}

// One pass as muzak-render plays it, or for ever while looping.
host::MusicEnd BlockPlay::end() const { return {mix_.looping ? 0u : 1u, UINT64_MAX}; }

void BlockPlay::applyMix() {
    if (!song_) return;
    if (mix_.heard != heardOnCard_) {
        // Channel c plays on voice c - 1; a muted voice still takes every write.
        for (int voice = 0; voice < 32; ++voice) song_->machine().card().setMuted(voice, !(mix_.heard >> voice & 1));
        heardOnCard_ = mix_.heard;
    }
    if (mix_.gainDb != gainOnCard_) {
        song_->setGain(mix_.gainDb);
        gainOnCard_ = mix_.gainDb;
    }
}

void BlockPlay::play(float* left, float* right, std::size_t frames) {
    std::size_t done = 0;
    while (song_ && !mix_.paused && !finished_ && done < frames) {
        if (std::size_t ready = pending_.framesLeft(); ready > 0) {
            const std::size_t n = std::min(ready, frames - done);
            const float* from = pending_.samples.data() + pending_.read;
            for (std::size_t f = 0; f < n; ++f) {
                left[done + f] = from[2 * f];
                right[done + f] = from[2 * f + 1];
            }
            pending_.read += 2 * n;
            done += n;
            continue;
        }
        pending_.clear();
        if (ending_) {
            finished_ = true;
            break;
        }
        if (song_->musicEnded(end())) {
            stop();
            continue;
        }
        playAtLeast(frames - done);
    }
    std::fill(left + done, left + frames, 0.0f);
    std::fill(right + done, right + frames, 0.0f);
}

// Up to the timer interrupt after the frames asked for, as muzak-render
// plays them, so that the music ends (and the fade begins) where a render's
// does.
void BlockPlay::playAtLeast(std::size_t frames) {
    const uint64_t target = song_->frames() + frames;
    while (song_->frames() < target && !song_->musicEnded(end())) song_->advance(8192, &pending_);
    song_->flush();
}

void BlockPlay::stop() {
    if (!song_ || ending_) return;
    song_->flush();
    endFrame_ = heardFrames();
    ending_ = true;
    mix_.paused = false;
    song_->stop(&pending_);
}

void BlockPlay::restartIfEnded() {
    if (!ending_) return;
    std::string error;
    song_->restart(&error);
    pending_.clear();
    ending_ = finished_ = false;
}

void BlockPlay::seek(uint64_t frame) {
    if (!song_) return;
    restartIfEnded();
    song_->flush();
    song_->seek(frame, end());
    pending_.clear();
}

void BlockPlay::seekRow(int order, int row) {
    if (!song_) return;
    restartIfEnded();
    song_->flush();
    const uint64_t now = song_->frames();
    // A row the song does not come to within two passes leaves it where it was.
    host::MusicEnd search = end();
    search.passes = song_->passes() + 2;
    if (!song_->seekRow(order, row, search)) song_->seek(now, end());
    pending_.clear();
}

// The keys' moves, as muzak-play makes them.
void BlockPlay::jump(const play::Jump& jump) {
    if (!song_) return;
    const uint64_t now = heardFrames();
    switch (jump.kind) {
    case play::Jump::songStart: seek(0); break;
    case play::Jump::by: {
        const uint64_t step = uint64_t(std::llround(std::abs(jump.seconds) * rate_));
        seek(jump.seconds < 0 ? (now > step ? now - step : 0) : now + step);
        break;
    }
    case play::Jump::previousOrder: {
        // Where the song first played it; the song's start before the first.
        uint64_t to = 0;
        for (int order = song_->position().order - 1; order >= 0; --order)
            if (auto frame = song_->firstReadFrame(order, -1); frame && playerData.orderList[order] < orderSkip) {
                to = *frame;
                break;
            }
        seek(to);
        break;
    }
    case play::Jump::nextOrder:
        for (int order = song_->position().order + 1; order < int(playerData.orderCount); ++order)
            if (playerData.orderList[order] < orderSkip) {
                seekRow(order, -1);
                break;
            }
        break;
    }
}

uint64_t BlockPlay::heardFrames() const {
    if (!song_) return 0;
    if (ending_) return endFrame_;
    const uint64_t ahead = pending_.framesLeft();
    return song_->frames() > ahead ? song_->frames() - ahead : 0;
}

}  // namespace face
