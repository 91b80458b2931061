#include "audio/ogg_serial.h"

#include <array>
#include <cstring>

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

// The size of the page at the front of `bytes`, or 0 while it is not whole.
std::size_t wholePage(const uint8_t* bytes, std::size_t count) {
    if (count < headerSize) return 0;
    std::size_t segments = bytes[segmentCountAt];
    if (count < headerSize + segments) return 0;
    std::size_t size = headerSize + segments;
    for (std::size_t i = 0; i < segments; ++i) size += bytes[headerSize + i];
    return count < size ? 0 : size;
}

}  // namespace

bool OggSerialStream::write(const uint8_t* bytes, std::size_t count) {
    if (broken_) return false;
    pending_.insert(pending_.end(), bytes, bytes + count);
    std::size_t used = 0;
    for (;;) {
        std::size_t left = pending_.size() - used;
        if (left >= 4 && std::memcmp(&pending_[used], "OggS", 4) != 0) {
            broken_ = true;
            return false;
        }
        uint8_t* page = pending_.data() + used;
        std::size_t size = wholePage(page, left);
        if (size == 0) break;
        put32(page + serialAt, serial_);
        put32(page + checksumAt, 0);
        put32(page + checksumAt, pageChecksum(page, size));
        if (!out_.write(page, size)) return false;
        used += size;
    }
    pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(used));
    return true;
}

}  // namespace audio
