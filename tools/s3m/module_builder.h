// Writes S3M modules from a few lines of C++: header fields, orders, sample
// instruments and packed patterns, and files that break the format's limits
// on purpose. The tests, the fuzzers' seeds, the benchmarks and the demo
// make their modules with it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sequencer/command_list.h"

namespace s3m {

// A note byte: octave in the high nibble, semitone (0 = C) in the low one.
constexpr uint8_t noteByte(int octave, int semitone) { return uint8_t(octave << 4 | semitone); }
constexpr uint8_t noteCut = 0xFE;
constexpr uint8_t noNote = 0xFF;

// One channel's entry in a row. The note and the instrument are written
// together, as the format packs them.
struct Entry {
    uint8_t channel;
    std::optional<uint8_t> note;
    uint8_t instrument = 0;
    std::optional<uint8_t> volume;
    // A Command (1 is A), or any other byte a pattern may hold.
    std::optional<uint8_t> command;
    uint8_t info = 0;
};

struct Pattern {
    std::array<std::vector<Entry>, 64> rows;
    std::optional<std::vector<uint8_t>> raw;  // stored verbatim instead of the rows
    // The packed pattern as stored in the file, its length word first.
    std::vector<uint8_t> packed() const;
};

struct Sample {
    uint8_t type = 1;  // 1 = sample; anything else is stored as a header only
    std::vector<uint8_t> data;  // unsigned 8-bit sample points
    uint32_t loopBegin = 0;
    uint32_t loopEnd = 0;  // 0: no loop
    uint8_t volume = 64;
    uint32_t c2spd = 8363;
};

struct ModuleBuilder {
    ModuleBuilder();

    std::string title = "test";
    uint8_t speed = 6;
    uint8_t tempo = 125;
    // Channel settings: channels 0..7 as left 0..3 and right 8..11 in turn,
    // the rest unused (0xFF).
    std::array<uint8_t, 32> channels;
    std::vector<uint8_t> orders;
    std::vector<Sample> samples;
    std::vector<Pattern> patterns;
    // Bit 7 of the master volume: clear, the tracker plays the song in mono.
    bool stereo = true;
    // The default pans, stored after the pattern pointers with the header's
    // byte 0x35 set to 0xFC: per channel, 0x20 | a pan from 0 to 15.
    std::optional<std::array<uint8_t, 32>> panTable;

    // Header counts as stored, when they must differ from the lists.
    std::optional<uint16_t> orderCountField, instrumentCountField, patternCountField;
    // Sample data before the patterns instead of after them.
    bool samplesBeforePatterns = false;
    // Parapointers as stored, replacing the computed ones where given.
    std::vector<std::optional<uint16_t>> patternPointerOverrides;
    std::vector<std::optional<uint16_t>> samplePointerOverrides;

    // Where build() puts things, as byte positions in the file.
    struct Layout {
        std::vector<uint32_t> instrumentHeaderOffsets;
        std::vector<uint32_t> patternOffsets;
        std::vector<uint32_t> sampleOffsets;
        uint32_t size = 0;
    };
    Layout layout() const;
    std::vector<uint8_t> build() const;
    void write(const std::filesystem::path& path) const;
};

}  // namespace s3m
