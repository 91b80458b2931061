// A ZIP archive built in memory, its files stored as they are (a WAV file
// barely shrinks): the stems of a module in one download.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace face {

class ZipImage {
public:
    void add(const std::string& name, const std::vector<uint8_t>& bytes);
    // The archive, its central directory written.
    const std::vector<uint8_t>& finish();

private:
    struct Entry {
        std::string name;
        uint32_t crc, size, offset;
    };
    std::vector<uint8_t> bytes_;
    std::vector<Entry> entries_;
};

}  // namespace face
