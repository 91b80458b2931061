#include "fuzz/module_run.h"

#include <algorithm>
#include <cstdlib>

#include "platform/host/playback.h"
#include "player/player_data.h"

namespace fuzz {

namespace {

// What must hold after every interrupt, whatever the module: the song
// position inside the order list.
void checkSongState() {
    const PlayerData& d = playerData;
    if (d.orderPos < -1 || d.orderPos >= orderSlots) std::abort();
}

// The sample bytes the loader uploaded, as its table holds them.
uint32_t sampleBytes() {
    const PlayerData& d = playerData;
    uint32_t bytes = 0;
    for (int i = 0; i < d.instrumentCount && i < instrumentSlots; ++i) bytes += d.sampleTable[i].length;
    return bytes;
}

}  // namespace

bool runModule(const uint8_t* data, std::size_t size) {
    host::Playback::Options options;
    options.mix = false;
    host::Playback song(options);
    song.load([&](uint32_t position, uint8_t* to, std::size_t count) -> std::size_t {
        if (position >= size) return 0;
        std::size_t n = std::min(count, size - position);
        std::copy_n(data + position, n, to);
        return n;
    });
    song.start();
    for (unsigned i = 0; i < playedInterrupts; ++i) {
        song.advance(SIZE_MAX, nullptr);
        checkSongState();
    }
    return sampleBytes() <= keptSampleBytes;
}

}  // namespace fuzz
