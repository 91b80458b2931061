#include "block_play.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "face.h"
#include "tools/play/jumps.h"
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
    looping_ = mix_.looping;
    endPasses_ = 1;
    heardOnCard_ = ~mix_.heard;  // set on the card before the first block
    gainOnCard_ = mix_.gainDb + 1;
    applyMix();
    return true;
}

// One pass as muzak-render plays it, or for ever while looping; the loop
// turned off, the pass under way ends the music.
host::MusicEnd BlockPlay::end() const { return {mix_.looping ? 0u : endPasses_, UINT64_MAX}; }

void BlockPlay::applyMix() {
    if (!song_) return;
    if (mix_.looping != looping_) {
        looping_ = mix_.looping;
        if (!looping_) endPasses_ = song_->passes() + 1;
    }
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
    endPasses_ = 1;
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
    restartIfEnded();
    song_->flush();
    play::land(*song_, jump, end());
    pending_.clear();
}

uint64_t BlockPlay::heardFrames() const {
    if (!song_) return 0;
    if (ending_) return endFrame_;
    const uint64_t ahead = pending_.framesLeft();
    return song_->frames() > ahead ? song_->frames() - ahead : 0;
}

}  // namespace face
