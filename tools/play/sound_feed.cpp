#include "tools/play/sound_feed.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/common/heard_channels.h"
#include "tools/play/jumps.h"

namespace play {

void SoundFeed::Pending::put(const float* frames, std::size_t count) {
    const auto take = std::size_t(std::min<uint64_t>(count, limit));
    limit -= take;
    samples.insert(samples.end(), frames, frames + 2 * take);
}

void SoundFeed::Pending::clear() {
    samples.clear();
    read = 0;
}

SoundFeed::SoundFeed(host::Playback& song, Plan plan, ChannelsOfSong channels)
    : song_(song), plan_(plan), channels_(channels), heardOnCard_(~mix_.heard), gainOnCard_(std::nan("")) {
    setEnd();
}

Effect SoundFeed::act(const Action& action) {
    Effect effect = perform(action, mix_, channels_, ending());
    if (effect.stop) stop();
    if (effect.jump) jump(*effect.jump);
    return effect;
}

// The mix the keys (or the front end) left, onto the card before the
// buffer's first frame is played.
void SoundFeed::applyMix() {
    if (mix_.looping != looping_) setEnd();
    if (mix_.heard != heardOnCard_) {
        tools::hearChannels(song_.machine().card(), mix_.heard);
        heardOnCard_ = mix_.heard;
    }
    if (mix_.gainDb != gainOnCard_) {
        song_.setGain(mix_.gainDb);
        gainOnCard_ = mix_.gainDb;
    }
}

// Where the music ends: the plan's end, none while looping; a loop let go
// of when the plan has no end either ends at the end of the pass under way.
void SoundFeed::setEnd() {
    looping_ = mix_.looping;
    const bool planEnds = plan_.end.passes != 0 || plan_.end.frames != UINT64_MAX;
    if (mix_.looping) end_ = {0, UINT64_MAX};
    else if (planEnds) end_ = plan_.end;
    else end_ = {song_.passes() + 1, UINT64_MAX};
    pending_.limit = musicFramesLeft();
}

// The frames not handed out are dropped with the place they were played
// at; they reached the pending buffer (flushed) before the song moved.
void SoundFeed::moved() {
    pending_.clear();
    pending_.limit = musicFramesLeft();
}

std::size_t SoundFeed::fill(float* out, std::size_t frames) {
    applyMix();
    if (ending()) mix_.paused = false;
    std::size_t done = 0;
    while (!mix_.paused && done < frames) {
        if (const std::size_t ready = pending_.framesLeft(); ready > 0) {
            const std::size_t n = std::min(ready, frames - done);
            std::memcpy(out + 2 * done, pending_.samples.data() + pending_.read, 2 * n * sizeof(float));
            pending_.read += 2 * n;
            done += n;
            continue;
        }
        pending_.clear();
        if (musicOver_) break;
        if (stopAsked_ || song_.musicEnded(end_)) {
            endMusic();
            continue;
        }
        playAtLeast(frames - done);
    }
    std::fill(out + 2 * done, out + 2 * frames, 0.0f);
    return done;
}

// Up to the timer interrupt after the frames asked for, or to the last
// frame of the music, as muzak-render plays them, so that the music ends
// (and the fade begins) at the frame where a render's does.
void SoundFeed::playAtLeast(std::size_t frames) {
    const uint64_t target = song_.frames() + frames;
    while (song_.frames() < target && !song_.musicEnded(end_))
        song_.advance(std::size_t(std::min<uint64_t>(musicFramesLeft(), SIZE_MAX)), &pending_);
    song_.flush();
}

void SoundFeed::endMusic() {
    endFrame_ = std::min(song_.frames(), end_.frames);
    musicOver_ = true;
    pending_.limit = UINT64_MAX;
    if (plan_.fade) song_.stop(&pending_);
}

void SoundFeed::jump(const Jump& jump) {
    if (ending()) return;
    song_.flush();
    land(song_, jump, end_);
    moved();
}

void SoundFeed::seek(uint64_t frame) {
    song_.flush();
    song_.seek(frame, end_);
    moved();
}

void SoundFeed::seekRow(int order, int row) {
    song_.flush();
    const uint64_t now = song_.frames();
    host::MusicEnd search = end_;
    search.passes = song_.passes() + 2;
    if (!song_.seekRow(order, row, search)) song_.seek(now, end_);
    moved();
}

bool SoundFeed::restart(std::string* error) {
    const bool restarted = song_.restart(error);
    stopAsked_ = musicOver_ = false;
    setEnd();
    moved();
    return restarted;
}

uint64_t SoundFeed::heardFrames() const {
    if (musicOver_) return endFrame_;
    const uint64_t played = playedFrames(), ahead = pending_.framesLeft();
    return played > ahead ? played - ahead : 0;
}

}  // namespace play
