// One render of a module on the emulated PC in virtual time: the launcher's
// sequence of player calls, with the card's frames handed to a sink, the
// song's passes counted as it plays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <utility>

#include "platform/host/machine.h"

namespace render {

using FrameSink = std::function<void(const float* frames, std::size_t count)>;

class SongRender {
public:
    using TraceListener = std::function<void(const host::TraceEvent&)>;
    // A fresh machine: playerInit(0x220), playerLoad with the module reader,
    // playerStart. Frames rendered from here on go to `sink` (may be empty);
    // every port access from the first one on goes to `trace` (may be empty).
    explicit SongRender(FrameSink sink, TraceListener trace = {});

    double frameRate() const;
    uint64_t frames() const;
    // Plays up to and including the next timer interrupt.
    void step();
    // Song passes completed: a pass ends when a row begins at a song
    // position (order, row) that the pass has already begun a row at.
    unsigned passes() const { return passes_; }
    // The frame at which the first pass ended and the rows it played (0
    // while it has not).
    uint64_t firstPassFrames() const { return firstPassFrames_; }
    uint32_t firstPassRows() const { return firstPassRows_; }
    // playerStop: the fade over 64 retraces, rendered, then every voice stopped.
    void stop();

private:
    void notePosition(std::pair<int, int> position);
    FrameSink sink_;
    uint32_t rowsSeen_ = 0;
    std::set<std::pair<int, int>> visited_;
    unsigned passes_ = 0;
    uint64_t firstPassFrames_ = 0;
    uint32_t passRows_ = 0;
    uint32_t firstPassRows_ = 0;
};

}  // namespace render
