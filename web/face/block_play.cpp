#include "block_play.h"

#include <algorithm>

#include "face.h"
#include "tools/render/song_scan.h"

namespace face {

bool BlockPlay::begin(std::string* error) {
    mix_ = mix();
    mix_.paused = false;
    mix_.heard = UINT32_MAX;
    // The scan plays the song on the one machine there is: before the song.
    feed_.reset();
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
    // No end of its own: one pass, or for ever while looping, and a loop let
    // go of ends with the pass under way.
    feed_.emplace(*song_, play::Plan{{0, UINT64_MAX}, true},
                  play::ChannelsOfSong{song_->summary().playedChannels, song_->machine().card().activeVoices()});
    feed_->mix() = mix_;
    return true;
}

void BlockPlay::play(float* left, float* right, std::size_t frames) {
    if (!feed_) {
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
        return;
    }
    frames_.resize(2 * frames);
    feed_->fill(frames_.data(), frames);
    for (std::size_t f = 0; f < frames; ++f) {
        left[f] = frames_[2 * f];
        right[f] = frames_[2 * f + 1];
    }
}

void BlockPlay::restartIfEnded() {
    std::string error;
    if (feed_->ending()) feed_->restart(&error);
}

void BlockPlay::seek(uint64_t frame) {
    if (!feed_) return;
    restartIfEnded();
    feed_->seek(frame);
}

void BlockPlay::seekRow(int order, int row) {
    if (!feed_) return;
    restartIfEnded();
    feed_->seekRow(order, row);
}

}  // namespace face
