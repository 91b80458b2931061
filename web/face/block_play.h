// The module played a block at a time, as the AudioWorklet asks for sound:
// the song's feed as muzak-play's device takes it (tools/play/sound_feed.h),
// so every block is exactly the frames asked for, the frames muzak-render
// writes for the same module and options, one pass (or for ever, looping)
// and then the launcher's fade. The page's own moves (a time, an order:row)
// play on from the start again once the music has ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/playback.h"
#include "tools/play/commands.h"
#include "tools/play/sound_feed.h"

namespace face {

class BlockPlay {
public:
    // The module of this instance from its start; the gain and the loop as
    // they were, every channel heard.
    bool begin(std::string* error);

    // `frames` frames, left then right, planar; silence while paused and
    // after the fade.
    void play(float* left, float* right, std::size_t frames);

    void seek(uint64_t frame);
    void seekRow(int order, int row);
    // An action of the key map, as muzak-play's device takes it.
    play::Effect act(const play::Action& action) { return ready() ? feed_->act(action) : play::Effect{}; }
    // The fade, then silence until a move or a play.
    void stop() {
        if (ready()) feed_->stop();
    }

    // The mix, changed between blocks; applyMix() puts it onto the card.
    play::Mix& mix() { return ready() ? feed_->mix() : mix_; }
    void applyMix() {
        if (ready()) feed_->applyMix();
    }

    bool ending() const { return ready() && feed_->ending(); }
    bool finished() const { return ready() && feed_->over(); }
    // Card frames handed out so far, in the song's time (what is heard).
    uint64_t heardFrames() const { return ready() ? feed_->heardFrames() : 0; }
    host::Playback& song() { return *song_; }
    bool ready() const { return feed_.has_value(); }
    double frameRate() const { return rate_; }
    uint64_t firstPassFrames() const { return firstPassFrames_; }

private:
    void restartIfEnded();

    std::optional<host::Playback> song_;
    std::optional<play::SoundFeed> feed_;
    play::Mix mix_;  // while no module plays
    std::vector<float> frames_;  // a block, interleaved
    double rate_ = 41160;
    uint64_t firstPassFrames_ = 0;
};

}  // namespace face
