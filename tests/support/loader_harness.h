// Runs playerLoad on the emulated PC over a module file, as the launcher
// does, and reads back what the loader did: its reader calls (from the
// trace's seek and read lines), PlayerData, conventional and card memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <vector>

#include "platform/host/machine.h"
#include "platform/host/playback.h"

namespace test {

// The launcher's pattern buffer: its PSP's segment + 0x810.
constexpr uint16_t patternBufferSegment = host::pspSegmentValue + 0x810;

// One call of the module reader: a seek to `position`, then a read.
struct ReaderCall {
    uint32_t position;
    uint16_t count;
    uint16_t segment;
    uint16_t offset;
    bool operator==(const ReaderCall&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ReaderCall& call);

// A module file in a temporary folder of its own, removed with it.
class ModuleFile {
public:
    explicit ModuleFile(const std::vector<uint8_t>& bytes);
    ~ModuleFile();
    ModuleFile(const ModuleFile&) = delete;
    ModuleFile& operator=(const ModuleFile&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path dir_, path_;
};

struct LoadResult {
    uint16_t result = 0xFFFF;
    std::vector<ReaderCall> calls;
    std::vector<uint16_t> resizes;  // paragraphs asked of DOS for the launcher's block
};

// A fresh host::Playback: the machine as the launcher leaves it before
// loading. The port trace is off.
host::Playback& freshPlayer();

// Its load of the file at `path`, on the machine as the caller left it. The
// file is opened (and closed) through DOS, so the reader's seeks and reads
// are DOS calls.
LoadResult runLoad(const std::filesystem::path& path);

// freshPlayer, then runLoad on these bytes.
LoadResult loadModule(const std::vector<uint8_t>& bytes);

// Card memory from `address`.
std::vector<uint8_t> cardBytes(uint32_t address, std::size_t count);
// Conventional memory at segment:0.
std::vector<uint8_t> conventionalBytes(uint16_t segment, std::size_t count);

}  // namespace test
