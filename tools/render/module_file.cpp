#include "tools/render/module_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/host/machine.h"

namespace render {

namespace {
std::vector<uint8_t> bytes;
}

bool loadModuleFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        *error = "cannot read " + path;
        return false;
    }
    return true;
}

const std::vector<uint8_t>& moduleBytes() { return bytes; }

std::string moduleTitle() {
    std::string title;
    for (std::size_t i = 0; i < 28 && i < bytes.size() && bytes[i]; ++i)
        title += bytes[i] >= 0x20 && bytes[i] < 0x7F ? char(bytes[i]) : '?';
    return title;
}

bool looksLikeS3m() { return bytes.size() >= 0x60 && std::memcmp(&bytes[0x2C], "SCRM", 4) == 0; }

void moduleReader(uint32_t position, uint16_t count, uint16_t segment, uint16_t offset) {
    uint8_t* memory = host::Machine::instance().memory();
    uint32_t linear = host::Machine::linear(segment, offset);
    // As the emulated DOS read: nothing beyond the top of conventional memory.
    for (uint32_t i = 0; i < count && position + uint64_t(i) < bytes.size() &&
                         linear + i < host::conventionalSize;
         ++i)
        memory[linear + i] = bytes[position + i];
}

}  // namespace render
