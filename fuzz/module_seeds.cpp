/*
 * Builds the starting corpus for the module fuzzer as named files in memory. Small modules are
 * composed with ModuleBuilder: a spread of commands, odd song flow, false counts and an empty
 * song. The flow module is also cut off at several points, and real modules are added with their
 * sample data removed. moduleSeeds() gathers them all; the byte helpers read and patch finished
 * files and tolerate offsets past the end.
 */
#include "fuzz/module_seeds.h"

#include <fstream>
#include <iterator>

#include "loader/s3m_format.h"
#include "tools/s3m/module_builder.h"

namespace fuzz {

namespace {

using s3m::Entry;
using s3m::ModuleBuilder;
using s3m::noteByte;

ModuleBuilder withSamples() {
    ModuleBuilder m;
    std::vector<uint8_t> wave(2000);
    // The product wraps at 256, so the wave repeats every 256 bytes.
    for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = uint8_t(i * 7);
    m.samples.push_back({1, wave, 0, 0, 64, 8363});
    m.samples.push_back({1, wave, 500, 1800, 40, 22050});
    return m;
}

// Every command with a few parameters, on notes of both samples.
ModuleBuilder commands() {
    ModuleBuilder m = withSamples();
    s3m::Pattern p;
    const uint8_t infos[] = {0x00, 0x05, 0x37, 0xF3, 0xE2, 0x80, 0x0F, 0xFF};
    int row = 0;
    for (uint8_t command = commandSpeed; command <= commandTempo && row < 64; ++command)
        for (uint8_t info : infos) {
            if (row >= 64) break;
            // Either command would leave the pattern before the rows below it are played, so both
            // are left to flow(). Skipping them uses up no row.
            if (command == commandPositionJump || command == commandPatternBreak) continue;
            // The right side is evaluated before row++ takes effect, so the entry is computed from
            // the row it lands in: row 9 gets channel 1, noteByte(3, 9), sample 2 and volume 9.
            p.rows[row++] = {{uint8_t(row % 8), noteByte(1 + row % 7, row % 12), uint8_t(1 + row % 2),
                              uint8_t(row % 65), command, info}};
        }
    m.patterns = {p};
    m.orders = {0, 0xFF};
    return m;
}

// Jumps, breaks past the last row, markers, note cuts and no-notes.
ModuleBuilder flow() {
    ModuleBuilder m = withSamples();
    s3m::Pattern a, b;
    a.rows[0] = {{0, noteByte(4, 0), 1}, {1, noteByte(4, 4), 2, 64}};
    a.rows[4] = {{0, s3m::noteCut, 0}, {1, s3m::noNote, 2, {}, 4, 0x0A}};
    a.rows[8] = {{2, noteByte(5, 0), 0}, {3, noteByte(3, 0), 150}, {0, {}, 0, {}, 3, 0x50}};
    b.rows[0] = {{0, noteByte(4, 0), 1, {}, 1, 0x01}, {1, {}, 0, {}, 2, 3}};
    b.rows[1] = {{0, noteByte(9, 14), 1, {}, 1, 0x40}};
    m.patterns = {a, b};
    // 0xFE is a marker to be passed over and 0xFF ends the song. Entry 5 names a pattern that does
    // not exist, as only 0 and 1 are built.
    m.orders = {0xFE, 0, 1, 0xFE, 5, 1, 0xFF};
    return m;
}

ModuleBuilder damaged() {
    ModuleBuilder m = withSamples();
    s3m::Pattern p;
    p.raw = std::vector<uint8_t>{0x10, 0x00, 0xFF, 0xE5, 0x41, 0x02, 0x20, 0x04, 0x00};
    m.patterns = {p};
    m.orders = {0};
    // The counts disagree with the contents, two samples and one pattern, and the order list above
    // has no end marker.
    m.instrumentCountField = 120;
    m.patternCountField = 300;
    return m;
}

// Little-endian, and 0 when either byte lies past the end, so callers need no bounds check of
// their own.
uint32_t word(const std::vector<uint8_t>& file, std::size_t at) {
    return at + 2 <= file.size() ? uint32_t(file[at] | file[at + 1] << 8) : 0;
}

void putDoubleWord(std::vector<uint8_t>& file, std::size_t at, uint32_t value) {
    for (int i = 0; i < 4 && at + i < file.size(); ++i) file[at + i] = uint8_t(value >> (8 * i));
}

uint32_t doubleWord(const std::vector<uint8_t>& file, std::size_t at) {
    return word(file, at) | word(file, at + 2) << 16;
}

// The module cut short at each part the loader reads: inside the header's
// channel settings, the order list, the instrument pointers, the pattern
// pointers, an instrument header, a pattern's entry, a sample's data.
std::vector<std::pair<std::string, std::vector<uint8_t>>> cutShort(const ModuleBuilder& m) {
    const std::vector<uint8_t> whole = m.build();
    const ModuleBuilder::Layout l = m.layout();
    // The tables follow the header in this order: one byte per order, then two per instrument,
    // then the pattern pointers. With flow()'s 7 orders and 2 samples they start 7 and 11 bytes
    // after the header.
    const uint32_t orders = uint32_t(m.orders.size()), instrumentPointers = s3mHeaderSize + orders;
    const uint32_t patternPointers = instrumentPointers + 2 * uint32_t(m.samples.size());
    // The + 1 cuts fall in the middle of a two-byte pointer. The back() calls need at least one
    // sample and one pattern, and each cut must lie within the file, so the last sample needs 100
    // bytes or more.
    const std::pair<const char*, uint32_t> cuts[] = {
        {"header", s3mChannelSettings + 5},
        {"orders", s3mHeaderSize + orders / 2},
        {"instrument-pointers", instrumentPointers + 1},
        {"pattern-pointers", patternPointers + 1},
        {"instrument", l.instrumentHeaderOffsets.back() + s3mSampleLength + 1},
        {"pattern", l.patternOffsets.back() + 7},
        {"sample", l.sampleOffsets.back() + 100},
    };
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const auto& [part, at] : cuts)
        files.push_back({std::string("cut-") + part + ".s3m", std::vector<uint8_t>(whole.begin(), whole.begin() + at)});
    return files;
}

}  // namespace

std::vector<uint8_t> withoutSampleData(std::vector<uint8_t> file) {
    constexpr uint32_t longest = 64;
    uint32_t orders = word(file, s3mOrderCount), instruments = word(file, s3mInstrumentCount);
    // Starts at the file's size and only goes down, so the resize below never lengthens the file
    // and changes nothing when no sample qualifies.
    std::size_t firstData = file.size();
    for (uint32_t i = 0; i < instruments; ++i) {
        // Pointers count in units of 16 bytes: 0x0123 means offset 0x1230.
        std::size_t header = std::size_t(word(file, s3mHeaderSize + orders + 2 * i)) * 16;
        if (header + s3mInstrumentHeaderSize > file.size() || file[header + s3mInstrumentType] != s3mTypeSample)
            continue;
        std::size_t data = std::size_t(word(file, header + s3mSampleParagraph)) * 16;
        // Data placed at or before its own header is ignored, as cutting there would remove the
        // header too.
        if (data > header) firstData = std::min(firstData, data);
        // Larger values are lowered to 64 and smaller ones stay: a length of 2000 with a loop from
        // 500 to 1800 becomes 64, 64 and 64. This keeps the upload short although the header still
        // describes a sample.
        for (uint16_t field : {s3mSampleLength, s3mLoopBegin, s3mLoopEnd})
            putDoubleWord(file, header + field, std::min(doubleWord(file, header + field), longest));
    }
    // Everything from the earliest sample data onwards goes, whatever else lies behind it.
    file.resize(firstData);
    return file;
}


std::vector<std::pair<std::string, std::vector<uint8_t>>> moduleSeeds(
    const std::vector<std::filesystem::path>& realModules) {
    ModuleBuilder empty;
    empty.orders = {0xFF};
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds = {
        {"commands.s3m", commands().build()},
        {"flow.s3m", flow().build()},
        {"damaged.s3m", damaged().build()},
        {"empty.s3m", empty.build()},
    };
    for (auto& cut : cutShort(flow())) seeds.push_back(std::move(cut));
    for (const auto& module : realModules) {
        std::ifstream in(module, std::ios::binary);
        std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
        // A module that cannot be read yields an empty seed rather than an error.
        seeds.emplace_back("real-" + module.filename().string(), withoutSampleData(std::move(file)));
    }
    return seeds;
}

}  // namespace fuzz
