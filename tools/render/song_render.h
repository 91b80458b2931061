// One render of a module in virtual time, on host::Playback: the module
// file's bytes loaded, the card's frames handed to a sink, the song's passes
// counted as it plays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/host/playback.h"

namespace render {

using FrameSink = std::function<void(const float* frames, std::size_t count)>;

class SongRender {
public:
    using TraceListener = host::TraceListener;
    // A fresh playback of the bytes of loadModuleFile, started. Frames
    // rendered from here on go to `sink` (may be empty); every port access
    // from the first one on goes to `trace` (may be empty).
    explicit SongRender(FrameSink sink, TraceListener trace = {});

    double frameRate() const { return playback_.frameRate(); }
    uint64_t frames() const { return playback_.frames(); }
    // Plays up to and including the next timer interrupt.
    void step() { playback_.advance(SIZE_MAX, sink()); }
    unsigned passes() const { return playback_.passes(); }
    uint64_t firstPassFrames() const { return playback_.firstPassFrames(); }
    uint32_t firstPassRows() const { return playback_.firstPassRows(); }
    host::ModuleSummary summary() const { return playback_.summary(); }
    // playerStop: the fade over 64 retraces, rendered, then every voice stopped.
    void stop() { playback_.stop(sink()); }

private:
    host::FrameSink* sink() { return hasSink_ ? &sink_ : nullptr; }
    bool hasSink_;
    host::FunctionSink sink_;
    host::Playback playback_;
};

}  // namespace render
