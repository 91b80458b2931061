// libFuzzer target: arbitrary bytes as "muzak.pcx", loaded by the real
// loader, played for two seconds of virtual time and faded out (about one
// second more).
// Built with -DMUZAK_FUZZ=ON under clang, with ASan and UBSan.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/host/playback.h"

namespace {

constexpr std::size_t playedFrames = 2 * 41160;  // 2 s at 15 active voices

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    host::Playback song;
    song.load([&](uint32_t position, uint8_t* to, std::size_t count) -> std::size_t {
        if (position >= size) return 0;
        std::size_t n = std::min(count, size - position);
        std::copy_n(data + position, n, to);
        return n;
    });
    song.start();
    while (song.frames() < playedFrames) song.advance(playedFrames - song.frames(), nullptr);
    song.stop(nullptr);
    return 0;
}
