// Writes the module fuzzer's seed corpus: small modules from the module
// builder that reach every command, the note bytes without a note, the
// order markers and instruments past the module's count; and the tests' real
// modules (fetched as the tests fetch them, where they can be) with their
// sample data cut off, so that what the fuzzer mutates is their tables and
// patterns, and a run stays short (the fuzzer plays without mixing, so the
// sound is not missed).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "loader/s3m_format.h"
#include "tools/s3m/module_builder.h"
#include "support/real_modules.h"

namespace {

using s3m::Entry;
using s3m::ModuleBuilder;
using s3m::noteByte;

ModuleBuilder withSamples() {
    ModuleBuilder m;
    std::vector<uint8_t> wave(2000);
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
    for (uint8_t command = 1; command <= 20 && row < 64; ++command)
        for (uint8_t info : infos) {
            if (row >= 64) break;
            if (command == 2 || command == 3) continue;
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
    m.orders = {0xFE, 0, 1, 0xFE, 5, 1, 0xFF};
    return m;
}

ModuleBuilder damaged() {
    ModuleBuilder m = withSamples();
    s3m::Pattern p;
    p.raw = std::vector<uint8_t>{0x10, 0x00, 0xFF, 0xE5, 0x41, 0x02, 0x20, 0x04, 0x00};
    m.patterns = {p};
    m.orders = {0};
    m.instrumentCountField = 120;
    m.patternCountField = 300;
    return m;
}

uint32_t word(const std::vector<uint8_t>& file, std::size_t at) {
    return at + 2 <= file.size() ? uint32_t(file[at] | file[at + 1] << 8) : 0;
}

void putDoubleWord(std::vector<uint8_t>& file, std::size_t at, uint32_t value) {
    for (int i = 0; i < 4 && at + i < file.size(); ++i) file[at + i] = uint8_t(value >> (8 * i));
}

uint32_t doubleWord(const std::vector<uint8_t>& file, std::size_t at) {
    return word(file, at) | word(file, at + 2) << 16;
}

// The module up to its first sample's data, each sample at most 64 bytes
// long with its loop inside.
std::vector<uint8_t> withoutSampleData(std::vector<uint8_t> file) {
    constexpr uint32_t longest = 64;
    uint32_t orders = word(file, s3mOrderCount), instruments = word(file, s3mInstrumentCount);
    std::size_t firstData = file.size();
    for (uint32_t i = 0; i < instruments; ++i) {
        std::size_t header = std::size_t(word(file, s3mHeaderSize + orders + 2 * i)) * 16;
        if (header + s3mInstrumentHeaderSize > file.size() || file[header + s3mInstrumentType] != s3mTypeSample)
            continue;
        std::size_t data = std::size_t(word(file, header + s3mSampleParagraph)) * 16;
        if (data > header) firstData = std::min(firstData, data);
        for (uint16_t field : {s3mSampleLength, s3mLoopBegin, s3mLoopEnd})
            putDoubleWord(file, header + field, std::min(doubleWord(file, header + field), longest));
    }
    file.resize(firstData);
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    commands().write(folder / "commands.s3m");
    flow().write(folder / "flow.s3m");
    damaged().write(folder / "damaged.s3m");
    ModuleBuilder empty;
    empty.orders = {0xFF};
    empty.write(folder / "empty.s3m");
    for (const auto& module : test::realModules()) {
        std::ifstream in(module, std::ios::binary);
        std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
        auto seed = withoutSampleData(std::move(file));
        std::ofstream(folder / ("real-" + module.filename().string()), std::ios::binary)
            .write(reinterpret_cast<const char*>(seed.data()), std::streamsize(seed.size()));
    }
    return 0;
}
