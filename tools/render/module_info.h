// What an S3M module file holds, read on the host for --info: the header's
// fields (more of them than the player reads), every instrument header and
// every pattern unpacked into rows of entries. Every position is checked
// against the file's size; what lies outside reads as absent.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace render {

struct SampleInfo {
    uint8_t type = 0;  // 1 = sample; 2 and up AdLib instruments
    std::string name;  // 28 bytes, where authors also leave their message
    uint32_t dataParagraph = 0;  // all 24 bits
    uint32_t length = 0, loopBegin = 0, loopEnd = 0, middleCRate = 0;
    uint8_t volume = 0;
    uint8_t flags = 0;  // bit 0 loop, bit 1 stereo, bit 2 16-bit
};

struct Cell {
    uint8_t channel;
    std::optional<uint8_t> note, instrument, volume, command, info;
};

using PatternRows = std::array<std::vector<Cell>, 64>;

struct PatternInfo {
    PatternRows rows;
    // The first row whose bytes reach past the end that the pattern's length
    // word gives (-1: none): where the player reads on into what follows.
    int rowPastEnd = -1;
};

struct ModuleInfo {
    std::string title;
    uint16_t trackerVersion = 0;  // the header's "created with" field
    uint16_t sampleFormat = 0;    // 1 signed, 2 unsigned samples
    uint16_t orderCount = 0, instrumentCount = 0, patternCount = 0;  // as stored
    std::vector<uint8_t> orders;
    uint8_t speed = 0, tempo = 0;
    std::array<uint8_t, 32> channelSettings{};
    std::vector<SampleInfo> instruments;
    std::vector<PatternInfo> patterns;

    // "Scream Tracker 3.20", "Impulse Tracker 2.14", ...
    std::string trackerName() const;
};

ModuleInfo readModuleInfo(const std::vector<uint8_t>& bytes);

}  // namespace render
