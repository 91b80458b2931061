// libFuzzer target: arbitrary bytes as "muzak.pcx", loaded by the real
// loader, played for two seconds of virtual time and faded out (about one
// second more).
// Built with -DMUZAK_FUZZ=ON under clang, with ASan and UBSan.
#include <cstddef>
#include <cstdint>

#include "platform/host/machine.h"
#include "player/player.h"

namespace {

constexpr uint16_t basePort = 0x220;
constexpr uint16_t launcherBlockParagraphs = 0x1000;
constexpr uint16_t patternBufferParagraphs = 0x810;  // above the PSP
constexpr std::size_t playedFrames = 2 * 41160;      // 2 s at 15 active voices

const uint8_t* moduleBytes;
std::size_t moduleSize;

// The launcher's reader over the input: bytes past the file's end are not
// delivered and the destination keeps what it held, as after a short read.
void readModule(uint32_t position, uint16_t count, uint16_t segment, uint16_t offset) {
    uint8_t* memory = host::Machine::instance().memory();
    uint32_t linear = host::Machine::linear(segment, offset);
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t from = uint64_t(position) + i;
        if (from >= moduleSize || linear + i >= host::conventionalSize) break;
        memory[linear + i] = moduleBytes[from];
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    host::Machine& machine = host::Machine::instance();
    machine.reset();
    moduleBytes = data;
    moduleSize = size;
    dosResizeBlock(pspSegment(), launcherBlockParagraphs);
    playerInit(basePort);
    playerLoad(readModule, uint16_t(pspSegment() + patternBufferParagraphs));
    playerStart();
    machine.render(nullptr, playedFrames);
    playerStop();
    return 0;
}
