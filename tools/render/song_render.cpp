/*
 * Feeds the module's bytes to the playback through a reader addressed by position, then starts it,
 * so a constructed object can be stepped at once.
 */
#include "tools/render/song_render.h"

#include <algorithm>

#include "tools/render/module_file.h"

namespace render {

// hasSink_ is declared before sink_, so it tests the sink before the move takes its contents.
SongRender::SongRender(FrameSink sink, TraceListener trace)
    : hasSink_(bool(sink)), sink_(std::move(sink)), playback_(host::Playback::Options{std::move(trace)}) {
    playback_.load([](uint32_t position, uint8_t* to, std::size_t count) -> std::size_t {
        const auto& bytes = moduleBytes();
        if (position >= bytes.size()) return 0;
        std::size_t n = std::min<std::size_t>(count, bytes.size() - position);
        std::copy_n(bytes.begin() + position, n, to);
        return n;
    });
    playback_.start();
}

}  // namespace render
