#include "audio/ogg_serial.h"

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace audio {

namespace {

// Page layout: "OggS", version, flags, granule position (8), serial (4),
// sequence (4), checksum (4), segment count, segment sizes, then the data.
constexpr std::size_t serialAt = 14, checksumAt = 22, segmentCountAt = 26, headerSize = 27;

// The page checksum: CRC-32, polynomial 0x04C11DB7, not reflected, initial
// value and final XOR 0, over the page with its checksum field zeroed.
uint32_t pageChecksum(const uint8_t* page, std::size_t size) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int bit = 0; bit < 8; ++bit) r = r & 0x80000000u ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ page[i]) & 0xFF];
    return crc;
}

void put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}

}  // namespace

bool setOggSerial(const std::string& path, uint32_t serial) {
    std::vector<uint8_t> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < headerSize || std::memcmp(&bytes[at], "OggS", 4) != 0) return false;
        std::size_t segments = bytes[at + segmentCountAt];
        if (bytes.size() - at < headerSize + segments) return false;
        std::size_t size = headerSize + segments;
        for (std::size_t i = 0; i < segments; ++i) size += bytes[at + headerSize + i];
        if (bytes.size() - at < size) return false;
        put32(&bytes[at + serialAt], serial);
        put32(&bytes[at + checksumAt], 0);
        put32(&bytes[at + checksumAt], pageChecksum(&bytes[at], size));
        at += size;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

}  // namespace audio
