/*
 * Files are appended to one byte vector as they come, each behind its local header, while a list
 * keeps their checksums, sizes and offsets. finish walks that list to append the central directory
 * and the end record, so it is called once, after the last add.
 */
#include "zip_image.h"

#include <array>

namespace face {

namespace {

// CRC-32 as ZIP takes it: the reflected polynomial 0xEDB88320.
uint32_t crc32(const std::vector<uint8_t>& bytes) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // Starting from all ones makes leading zero bytes count; with the final inversion, empty input
    // gives 0.
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Low byte first, as ZIP wants: 0x04034B50 goes out as 50 4B 03 04.
void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Version 2.0 to extract, no flags, stored, no time (1980-01-01): the same
// stems give the same archive.
void commonHeader(std::vector<uint8_t>& b, uint32_t crc, uint32_t size, std::size_t nameBytes) {
    put16(b, 20);
    put16(b, 0);
    put16(b, 0);
    put16(b, 0);
    // The date: day 1 plus month 1 shifted left by 5 is 0x21, with 0 years since 1980.
    put16(b, 0x21);
    put32(b, crc);
    // Compressed, then uncompressed size: equal because the data is stored.
    put32(b, size);
    put32(b, size);
    put16(b, uint32_t(nameBytes));
    put16(b, 0);
}

}  // namespace

void ZipImage::add(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The offset is taken before anything is appended, so it points at this file's local header.
    Entry e{name, crc32(bytes), uint32_t(bytes.size()), uint32_t(bytes_.size())};
    put32(bytes_, 0x04034B50);  // local file header
    commonHeader(bytes_, e.crc, e.size, name.size());
    bytes_.insert(bytes_.end(), name.begin(), name.end());
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    entries_.push_back(e);
}

const std::vector<uint8_t>& ZipImage::finish() {
    const uint32_t directory = uint32_t(bytes_.size());
    for (const Entry& e : entries_) {
        put32(bytes_, 0x02014B50);  // central directory header
        put16(bytes_, 20);          // made by: version 2.0
        commonHeader(bytes_, e.crc, e.size, e.name.size());
        put16(bytes_, 0);  // no comment
        put16(bytes_, 0);  // disk 0
        put16(bytes_, 0);  // internal attributes
        put32(bytes_, 0);  // external attributes
        put32(bytes_, e.offset);
        bytes_.insert(bytes_.end(), e.name.begin(), e.name.end());
    }
    // Measured before the end record goes in, so it counts the central headers alone.
    const uint32_t directoryBytes = uint32_t(bytes_.size()) - directory;
    put32(bytes_, 0x06054B50);  // end of central directory
    put16(bytes_, 0);
    put16(bytes_, 0);
    put16(bytes_, uint32_t(entries_.size()));
    put16(bytes_, uint32_t(entries_.size()));
    put32(bytes_, directoryBytes);
    put32(bytes_, directory);
    put16(bytes_, 0);
    return bytes_;
}

}  // namespace face
