// The module played a block at a time, as the AudioWorklet asks for sound:
// every block is exactly the frames asked for, the frames muzak-render
// writes for the same module and options, one pass (or for ever, looping)
// and then the launcher's fade. Moves, mutes, the gain and the pause apply
// between blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/host/playback.h"
#include "tools/play/commands.h"

namespace face {

class BlockPlay {
public:
    // The module of this instance from its start, with the mix as it was.
    bool begin(std::string* error);

    // `frames` frames, left then right, planar; silence while paused and
    // after the fade.
    void play(float* left, float* right, std::size_t frames);

    // Moves exactly as a play from the start stands there; from the end of
    // the music (the fade under way or done) the song starts again first.
    void seek(uint64_t frame);
    void seekRow(int order, int row);
    void jump(const play::Jump& jump);
    // The fade, then silence until a move or a play.
    void stop();

    play::Mix& mix() { return mix_; }
    void applyMix();

    bool ending() const { return ending_; }
    bool finished() const { return finished_; }
    // Card frames handed out so far, in the song's time (what is heard).
    uint64_t heardFrames() const;
    host::Playback& song() { return *song_; }
    bool ready() const { return song_.has_value(); }
    double frameRate() const { return rate_; }
    uint64_t firstPassFrames() const { return firstPassFrames_; }

private:
    host::MusicEnd end() const;
    void playAtLeast(std::size_t frames);
    void restartIfEnded();

    // The frames played past those handed out, kept for the next block.
    struct Pending final : host::FrameSink {
        void put(const float* frames, std::size_t count) override { samples.insert(samples.end(), frames, frames + 2 * count); }
        std::vector<float> samples;
        std::size_t read = 0;  // in floats
        std::size_t framesLeft() const { return (samples.size() - read) / 2; }
        void clear() {
            samples.clear();
            read = 0;
        }
    };

    std::optional<host::Playback> song_;
    Pending pending_;
    play::Mix mix_;
    uint32_t heardOnCard_ = 0;
    double gainOnCard_ = 0;
    bool ending_ = false, finished_ = false;
    bool looping_ = false;    // as the music's end was last worked out
    unsigned endPasses_ = 1;  // the passes the music ends after, not looping
    uint64_t endFrame_ = 0;  // where the music ended, which the time shows during the fade
    double rate_ = 41160;
    uint64_t firstPassFrames_ = 0;
};

}  // namespace face
