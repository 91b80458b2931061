/*
 * Holds one module's bytes in a buffer shared by all callers. `loadModuleFile` fills it and must
 * succeed before the other functions tell anything about a module; a later load replaces what the
 * returned reference shows.
 */
#include "tools/render/module_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>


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
    // Bytes outside printable ASCII become '?'.
    for (std::size_t i = 0; i < 28 && i < bytes.size() && bytes[i]; ++i)
        title += bytes[i] >= 0x20 && bytes[i] < 0x7F ? char(bytes[i]) : '?';
    return title;
}

// The size test comes first, so the four bytes compared lie inside the buffer.
bool looksLikeS3m() { return bytes.size() >= 0x60 && std::memcmp(&bytes[0x2C], "SCRM", 4) == 0; }

}  // namespace render
