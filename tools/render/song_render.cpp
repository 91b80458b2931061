#include "tools/render/song_render.h"

#include "platform/host/machine.h"
#include "platform/platform.h"
#include "player/player.h"
#include "player/player_data.h"
#include "tools/render/module_file.h"

namespace render {

constexpr uint16_t basePort = 0x220;
constexpr uint16_t patternBufferParagraphs = 0x810;  // 32 KB above the program's start

SongRender::SongRender(FrameSink sink, TraceListener trace) : sink_(std::move(sink)) {
    host::Machine& m = host::Machine::instance();
    m.reset();
    m.setFrameSink(sink_, true);
    if (trace) m.setTraceListener(std::move(trace));
    playerInit(basePort);
    playerLoad(moduleReader, uint16_t(pspSegment() + patternBufferParagraphs));
    playerStart();
}

double SongRender::frameRate() const { return host::Machine::instance().card().frameRate(); }

uint64_t SongRender::frames() const { return host::Machine::instance().frame(); }

void SongRender::step() {
    // A row is read one interrupt before its first tick, and that tick runs
    // its commands: after a jump or a break there the position already points
    // at the row before the target. The row's own position is the one that
    // stood before the interrupt that began it.
    std::pair<int, int> position{playerData.orderPos, playerData.row};
    host::Machine::instance().runInterrupts(1);
    uint32_t rows = playerRowsPlayed();
    if (rows != rowsSeen_) {
        rowsSeen_ = rows;
        notePosition(position);
    }
}

void SongRender::notePosition(std::pair<int, int> position) {
    ++passRows_;
    if (visited_.insert(position).second) return;
    ++passes_;
    if (passes_ == 1) {
        firstPassFrames_ = frames();
        firstPassRows_ = passRows_ - 1;
    }
    passRows_ = 1;
    visited_.clear();
    visited_.insert(position);
}

void SongRender::stop() {
    playerStop();
    host::Machine::instance().flushFrames();
}

}  // namespace render
