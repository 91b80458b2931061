/*
 * Turns the builder's lists into the bytes of an S3M file. layout() adds up the sizes to decide
 * where each block goes, and build() fills a zeroed buffer of that size at those offsets, so the
 * two must agree on the order and size of everything stored. Pattern::packed() serves both. The
 * count and pointer overrides change only the stored fields, while the data stays at its computed
 * place.
 */
#include "tools/s3m/module_builder.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace s3m {

namespace {

// Low byte first; bits above the sixteenth are dropped. The buffer must already reach past at + 1,
// since nothing here grows it.
void put16(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

void put32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// Blocks start on multiples of 16 because the file points to them in units of 16 bytes: 0x61 moves
// up to 0x70, and 0x70 stays.
uint32_t alignParagraph(uint32_t n) { return (n + 15) & ~15u; }

constexpr uint32_t headerSize = 0x60;
constexpr uint32_t instrumentHeaderSize = 0x50;

}  // namespace

std::vector<uint8_t> Pattern::packed() const {
    if (raw) return *raw;
    // Room for the length word, which is known only at the end and counts its own two bytes. A
    // pattern with no entries comes to 2 + 64 = 66 bytes.
    std::vector<uint8_t> p = {0, 0};
    for (const auto& row : rows) {
        for (const auto& e : row) {
            // The low five bits hold the channel, the top three say which fields follow. The
            // fields must then be written in the order note and instrument, volume, command and
            // info.
            uint8_t head = e.channel & 0x1F;
            if (e.note) head |= 0x20;
            if (e.volume) head |= 0x40;
            if (e.command) head |= 0x80;
            p.push_back(head);
            // An instrument is stored only along with a note; without one it is left out.
            if (e.note) {
                p.push_back(*e.note);
                p.push_back(e.instrument);
            }
            if (e.volume) p.push_back(*e.volume);
            if (e.command) {
                p.push_back(*e.command);
                p.push_back(e.info);
            }
        }
        // A zero byte ends the row, so an empty row still takes one byte.
        p.push_back(0);
    }
    put16(p, 0, uint32_t(p.size()));
    return p;
}

ModuleBuilder::ModuleBuilder() {
    channels.fill(0xFF);
    for (int i = 0; i < 8; ++i) channels[i] = uint8_t(i % 2 ? 8 + i / 2 : i / 2);
}

ModuleBuilder::Layout ModuleBuilder::layout() const {
    Layout l;
    // The tables right after the header: one byte for each order, two for each instrument and
    // pattern pointer, then the pans if given.
    uint32_t at = headerSize + uint32_t(orders.size()) + 2 * uint32_t(samples.size()) +
                  2 * uint32_t(patterns.size()) + (panTable ? uint32_t(panTable->size()) : 0);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        at = alignParagraph(at);
        l.instrumentHeaderOffsets.push_back(at);
        at += instrumentHeaderSize;
    }
    auto placePatterns = [&] {
        for (const auto& p : patterns) {
            at = alignParagraph(at);
            l.patternOffsets.push_back(at);
            at += uint32_t(p.packed().size());
        }
    };
    auto placeSamples = [&] {
        // Every sample gets an offset, even one without data, so the offsets stay in step with the
        // list's indexes.
        for (const auto& s : samples) {
            at = alignParagraph(at);
            l.sampleOffsets.push_back(at);
            at += uint32_t(s.data.size());
        }
    };
    if (samplesBeforePatterns) {
        placeSamples();
        placePatterns();
    } else {
        placePatterns();
        placeSamples();
    }
    l.size = at;
    return l;
}

std::vector<uint8_t> ModuleBuilder::build() const {
    Layout l = layout();
    std::vector<uint8_t> b(l.size, 0);
    // At most 27 characters, so the zeroed buffer leaves a terminator before the byte at 0x1C.
    std::copy_n(title.begin(), std::min<std::size_t>(title.size(), 27), b.begin());
    b[0x1C] = 0x1A;
    b[0x1D] = 16;  // S3M module
    put16(b, 0x20, orderCountField.value_or(uint16_t(orders.size())));
    put16(b, 0x22, instrumentCountField.value_or(uint16_t(samples.size())));
    put16(b, 0x24, patternCountField.value_or(uint16_t(patterns.size())));
    put16(b, 0x28, 0x1320);  // made by Scream Tracker 3.20
    put16(b, 0x2A, 2);       // unsigned samples
    std::copy_n("SCRM", 4, b.begin() + 0x2C);
    b[0x30] = 64;    // global volume
    b[0x31] = speed;
    b[0x32] = tempo;
    b[0x33] = stereo ? 0xB0 : 0x30;  // master volume 48
    if (panTable) b[0x35] = 0xFC;
    std::copy(channels.begin(), channels.end(), b.begin() + 0x40);

    // From here the position moves through the tables in the order layout() counted them.
    uint32_t at = headerSize;
    std::copy(orders.begin(), orders.end(), b.begin() + at);
    at += uint32_t(orders.size());
    for (std::size_t i = 0; i < samples.size(); ++i, at += 2)
        put16(b, at, l.instrumentHeaderOffsets[i] / 16);
    for (std::size_t i = 0; i < patterns.size(); ++i, at += 2) {
        // The offset is aligned, so the division loses nothing: 0x120 is stored as 0x12.
        uint32_t pointer = l.patternOffsets[i] / 16;
        if (i < patternPointerOverrides.size() && patternPointerOverrides[i])
            pointer = *patternPointerOverrides[i];
        put16(b, at, pointer);
    }
    if (panTable) std::copy(panTable->begin(), panTable->end(), b.begin() + at);

    for (std::size_t i = 0; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        uint32_t h = l.instrumentHeaderOffsets[i];
        b[h] = s.type;
        uint32_t pointer = l.sampleOffsets[i] / 16;
        if (i < samplePointerOverrides.size() && samplePointerOverrides[i])
            pointer = *samplePointerOverrides[i];
        // The sample pointer has 24 bits, its high byte stored apart from the low word. Data at
        // 0x123450 has pointer 0x12345, stored as 0x01 here and 0x2345 in the word. An override
        // has 16 bits, so it leaves this byte 0.
        b[h + 0x0D] = uint8_t(pointer >> 16);
        put16(b, h + 0x0E, pointer & 0xFFFF);
        put32(b, h + 0x10, uint32_t(s.data.size()));
        put32(b, h + 0x14, s.loopBegin);
        put32(b, h + 0x18, s.loopEnd);
        b[h + 0x1C] = s.volume;
        // The loop flag follows from loopEnd alone, so a loopBegin without an end is stored but
        // not flagged.
        b[h + 0x1F] = s.loopEnd ? 1 : 0;
        put32(b, h + 0x20, s.c2spd);
        std::copy_n("SCRS", 4, b.begin() + h + 0x4C);
        std::copy(s.data.begin(), s.data.end(), b.begin() + l.sampleOffsets[i]);
    }
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        auto packed = patterns[i].packed();
        std::copy(packed.begin(), packed.end(), b.begin() + l.patternOffsets[i]);
    }
    return b;
}

void ModuleBuilder::write(const std::filesystem::path& path) const {
    auto bytes = build();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A file that could not be opened is reported here too, as writing to it sets the stream's
    // failure state.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace s3m
