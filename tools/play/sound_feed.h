// The song as a sound device takes it, a buffer at a time, for every front
// end (muzak-play's SDL device, the page's AudioWorklet) and with no device
// in it: every buffer is exactly the frames asked for, those muzak-render
// writes for the same module and end, then the launcher's fade where the
// plan has it, then silence. The keys' actions, the mix and the moves act
// between two buffers; what the song plays past a buffer's end (up to the
// timer's next interrupt) is kept for the next.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/playback.h"
#include "tools/play/commands.h"

namespace play {

struct Plan {
    // Passes of the song (0: for ever) and the frame the music stops at
    // (UINT64_MAX: none), whichever comes first; then the fade.
    host::MusicEnd end;
    bool fade = true;
};

class SoundFeed {
public:
    // `song` is loaded and started, and stands where the music begins.
    SoundFeed(host::Playback& song, Plan plan, ChannelsOfSong channels);

    // The keys' mix; a change reaches the card (and the loop the music's
    // end) at the next fill(), or at once by applyMix().
    Mix& mix() { return mix_; }
    const Mix& mix() const { return mix_; }
    void applyMix();
    // What an action of the key map does: the mix changes, the fade or a
    // move is made; what it asks of the front end comes back.
    Effect act(const Action& action);

    // `frames` interleaved left/right frames: the music, then the fade, and
    // silence while paused and after them. Returns how many were not
    // silence of that kind (0 once the fade is over).
    std::size_t fill(float* out, std::size_t frames);

    // The fade (or, without one, silence) after the frames already played.
    void stop() { stopAsked_ = true; }
    // A key's move; none once the music ends.
    void jump(const Jump& jump);
    // Where a play from the start stands at card frame `frame`.
    void seek(uint64_t frame);
    // Where the song first reads the row (row -1: the order's first);
    // a row it does not come to within two passes leaves it where it was.
    void seekRow(int order, int row);
    // From the start again after the music's end, as a fresh play.
    bool restart(std::string* error);

    // The fade asked for, under way or over.
    bool ending() const { return stopAsked_ || musicOver_; }
    // The music and its fade all handed out.
    bool over() const { return musicOver_ && pending_.framesLeft() == 0; }
    // The song's frames played so far, up to the music's last; that one
    // once the music is over.
    uint64_t playedFrames() const { return musicOver_ ? endFrame_ : std::min(song_.frames(), end_.frames); }
    // Of those, the frames handed out.
    uint64_t heardFrames() const;
    const host::MusicEnd& end() const { return end_; }

private:
    // What the song has played and no buffer has taken yet: up to the
    // music's last frame, then the fade.
    struct Pending final : host::FrameSink {
        void put(const float* frames, std::size_t count) override;
        std::size_t framesLeft() const { return (samples.size() - read) / 2; }
        void clear();
        std::vector<float> samples;
        std::size_t read = 0;         // in floats
        uint64_t limit = UINT64_MAX;  // frames that may still be put
    };
    void setEnd();
    void moved();
    void playAtLeast(std::size_t frames);
    uint64_t musicFramesLeft() const { return end_.frames - std::min(end_.frames, song_.frames()); }
    void endMusic();

    host::Playback& song_;
    const Plan plan_;
    const ChannelsOfSong channels_;
    Mix mix_;
    bool looping_ = false;  // as the music's end was last worked out
    uint32_t heardOnCard_;
    double gainOnCard_;
    host::MusicEnd end_;
    Pending pending_;
    bool stopAsked_ = false;
    bool musicOver_ = false;
    uint64_t endFrame_ = 0;  // where the music ended
};

}  // namespace play
