// What an S3M module file's header holds, read on the host for --info: the
// header's fields (more of them than the player reads), the order list, the
// instrument headers the player can load, and the stored pan table. Every
// position is checked against the file's size; what lies outside reads as
// absent. The patterns are read from the pattern block as the song scan
// finds it (packed_row.h), only the rows that play.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/render/file_cut.h"

namespace render {

struct SampleInfo {
    int slot = 0;      // instrument number, from 1
    uint8_t type = 0;  // 1 = sample; 2 and up AdLib instruments
    std::string name;  // 28 bytes, where authors also leave their message
    uint32_t dataParagraph = 0;  // all 24 bits
    uint32_t length = 0, loopBegin = 0, loopEnd = 0, middleCRate = 0;
    uint8_t volume = 0;
    uint8_t flags = 0;  // bit 0 loop, bit 1 stereo, bit 2 16-bit
};

constexpr uint8_t sampleLoopFlag = 0x01, sampleStereoFlag = 0x02, sampleSixteenBitFlag = 0x04;

struct ModuleInfo {
    uint64_t fileBytes = 0;
    std::string title;
    uint16_t trackerVersion = 0;  // the header's "created with" word
    uint16_t sampleFormat = 0;    // 1 signed, 2 unsigned samples
    uint16_t orderCount = 0, instrumentCount = 0, patternCount = 0;  // as stored
    std::vector<uint8_t> orders;  // as stored, up to the player's 256
    uint8_t speed = 0, tempo = 0;
    uint8_t masterVolume = 0;  // bit 7: stereo
    std::array<uint8_t, 32> channelSettings{};
    // The default pans (header byte 0x35 = 0xFC): a byte per channel, bit 5
    // set where its low nibble is a pan from 0 (left) to 15 (right).
    std::optional<std::array<uint8_t, 32>> panTable;
    std::vector<SampleInfo> instruments;  // the first 100, as far as the file holds their pointers
    std::optional<FileCut> cut;           // where the file ends before its parts do

    bool stereo() const { return masterVolume & 0x80; }
    // "Scream Tracker 3.20", "Impulse Tracker 2.14", ...
    std::string trackerName() const;
    // "3.20", from the word's low 12 bits, for trackers that write their
    // version there; empty for the others.
    std::string trackerVersionText() const;
};

ModuleInfo readModuleInfo(const std::vector<uint8_t>& bytes);

}  // namespace render
