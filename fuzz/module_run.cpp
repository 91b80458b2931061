/*
 * Measures an input from its raw bytes, plays it if the bound allows, and aborts when the song
 * position leaves its range, so that the fuzzer sees a crash. The bound comes before any loading;
 * the result comes afterwards from the table the loader filled. Loader, sequencer and checks share
 * playerData.
 */
#include "fuzz/module_run.h"

#include <algorithm>
#include <cstdlib>

#include "loader/s3m_format.h"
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

uint32_t claimedSampleBytes(const uint8_t* data, std::size_t size) {
    // Gives -1 when the two bytes do not both fit in the input, which no stored word can equal.
    auto word = [&](std::size_t at) -> int32_t { return at + 2 <= size ? data[at] | data[at + 1] << 8 : -1; };
    constexpr uint32_t anySample = 0xFFFF;
    int32_t orders = word(s3mOrderCount), instruments = word(s3mInstrumentCount);
    if (orders < 0 || instruments < 0) return uint32_t(instrumentSlots) * anySample;
    uint32_t bytes = 0;
    for (int32_t i = 0; i < std::min<int32_t>(instruments, instrumentSlots); ++i) {
        // The pointers follow the order list at its full stored length, as in the loader. A
        // pointer of 0x20 puts the header at byte 512.
        int32_t pointer = word(s3mHeaderSize + std::size_t(orders) + 2 * std::size_t(i));
        std::size_t header = std::size_t(pointer) * 16;
        if (pointer < 0 || header + s3mInstrumentHeaderSize > size) {
            bytes += anySample;
        } else if (data[header + s3mInstrumentType] == s3mTypeSample) {
            // Only the low 16 bits count, since the loader takes no more of the length.
            bytes += uint32_t(word(header + s3mSampleLength));
        }
    }
    return bytes;
}

bool runModule(const uint8_t* data, std::size_t size) {
    if (claimedSampleBytes(data, size) > runSampleBytes) return false;
    host::Playback::Options options;
    options.mix = false;
    host::Playback song(options);
    song.load(host::sourceOf({data, size}));
    song.start();
    for (unsigned i = 0; i < playedInterrupts; ++i) {
        song.advance(SIZE_MAX, nullptr);
        checkSongState();
    }
    return sampleBytes() <= keptSampleBytes;
}

}  // namespace fuzz
