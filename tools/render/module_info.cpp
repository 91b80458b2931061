/*
 * Reads an S3M file's header, order list and instrument headers into a ModuleInfo, and words the
 * tracker that its version word names. Every read goes through a Bytes that gives 0 past the end,
 * so a short file yields zeros rather than an error. The tables have no fixed place: each one's
 * offset follows from the stored counts before it, so readModuleInfo takes the counts first.
 */
#include "tools/render/module_info.h"

#include <algorithm>
#include <cstdio>

#include "loader/s3m_format.h"
#include "player/player_data.h"
#include "tools/common/printable.h"

namespace render {

namespace {

// Header fields that only the host reads.
constexpr uint16_t titleLength = 28;
constexpr uint16_t trackerVersionOffset = 0x28;
constexpr uint16_t sampleFormatOffset = 0x2A;
constexpr uint16_t masterVolumeOffset = 0x33;
constexpr uint16_t defaultPanOffset = 0x35;
constexpr uint8_t panTableStored = 0xFC;
// Instrument header fields beyond the player's.
constexpr uint16_t sampleParagraphHigh = 0x0D;
constexpr uint16_t sampleFlags = 0x1F;
constexpr uint16_t sampleName = 0x30;
constexpr uint16_t sampleNameLength = 28;

class Bytes {
public:
    explicit Bytes(const std::vector<uint8_t>& b) : b_(b) {}
    uint8_t at(uint64_t i) const { return i < b_.size() ? b_[i] : 0; }
    uint16_t word(uint64_t i) const { return uint16_t(at(i) | at(i + 1) << 8); }
    // Low byte first: 44 AC 00 00 in the file reads as 0xAC44, or 44,100.
    uint32_t dword(uint64_t i) const { return word(i) | uint32_t(word(i + 2)) << 16; }
    std::string text(uint64_t i, std::size_t length) const {
        std::vector<uint8_t> field(length);
        for (std::size_t k = 0; k < length; ++k) field[k] = at(i + k);
        return tools::printableText(field);
    }
    // Compares by subtraction, since i + length could wrap. In a file of 100 bytes, 32 bytes at 90
    // do not fit, as only 10 remain.
    bool holds(uint64_t i, uint64_t length) const { return i <= b_.size() && length <= b_.size() - i; }

private:
    const std::vector<uint8_t>& b_;
};

// The high nibble of the version word names the tracker.
enum Tracker { screamTracker = 1, imagoOrpheus, impulseTracker, schismTracker, openMpt };

}  // namespace

// The low three hex digits give the version: 0x1320 has the tracker nibble 1 and reads "3.20".
// Schism Tracker and unknown trackers give an empty string, which callers must take as no version.
std::string ModuleInfo::trackerVersionText() const {
    switch (trackerVersion >> 12) {
    case screamTracker: case imagoOrpheus: case impulseTracker: case openMpt: {
        char number[16];
        std::snprintf(number, sizeof number, "%u.%02X", unsigned(trackerVersion >> 8 & 0x0F),
                      unsigned(trackerVersion & 0xFF));
        return number;
    }
    default: return "";
    }
}

std::string ModuleInfo::trackerName() const {
    switch (trackerVersion >> 12) {
    case screamTracker: return "Scream Tracker " + trackerVersionText();
    case imagoOrpheus: return "Imago Orpheus " + trackerVersionText();
    case impulseTracker: return "Impulse Tracker " + trackerVersionText();
    case schismTracker: return "Schism Tracker";
    case openMpt: return "OpenMPT " + trackerVersionText();
    default: {
        char field[32];
        std::snprintf(field, sizeof field, "unknown tracker (0x%04X)", trackerVersion);
        return field;
    }
    }
}

ModuleInfo readModuleInfo(const std::vector<uint8_t>& file) {
    Bytes bytes(file);
    ModuleInfo m;
    m.fileBytes = file.size();
    m.title = bytes.text(0, titleLength);
    m.trackerVersion = bytes.word(trackerVersionOffset);
    m.sampleFormat = bytes.word(sampleFormatOffset);
    m.orderCount = bytes.word(s3mOrderCount);
    m.instrumentCount = bytes.word(s3mInstrumentCount);
    m.patternCount = bytes.word(s3mPatternCount);
    m.speed = bytes.at(s3mInitialSpeed);
    m.tempo = bytes.at(s3mInitialTempo);
    m.masterVolume = bytes.at(masterVolumeOffset);
    for (std::size_t c = 0; c < m.channelSettings.size(); ++c) m.channelSettings[c] = bytes.at(s3mChannelSettings + c);
    // The player's table holds 256 orders and 100 instruments; the rest is
    // not loaded.
    for (int i = 0; i < std::min<int>(m.orderCount, orderSlots); ++i) m.orders.push_back(bytes.at(s3mHeaderSize + i));
    // Uses the stored counts, not the clamped ones, because entries that are not loaded still take
    // up room in the file.
    const uint64_t instrumentPointers = uint64_t(s3mHeaderSize) + m.orderCount;
    const uint64_t patternPointers = instrumentPointers + 2 * uint64_t(m.instrumentCount);
    const uint64_t panTable = patternPointers + 2 * uint64_t(m.patternCount);
    // The table is taken only when the header announces it and all 32 bytes are there; otherwise
    // panTable stays empty, which differs from a table of zeros.
    if (bytes.at(defaultPanOffset) == panTableStored && bytes.holds(panTable, 32)) {
        m.panTable.emplace();
        for (std::size_t c = 0; c < m.panTable->size(); ++c) (*m.panTable)[c] = bytes.at(panTable + c);
    }
    int instruments = std::min<int>(m.instrumentCount, instrumentSlots);
    // Stops at the first pointer not wholly in the file, so there may be fewer instruments than
    // instrumentCount. No slot is skipped, which keeps slot equal to index + 1.
    for (int i = 0; i < instruments && bytes.holds(instrumentPointers + 2 * i, 2); ++i) {
        // Pointers count in units of 16 bytes: 0x0012 means offset 0x120. A header past the end
        // still gets its entry, with type and length 0.
        uint64_t h = uint64_t(bytes.word(instrumentPointers + 2 * i)) * 16;
        SampleInfo s;
        s.slot = i + 1;
        s.type = bytes.at(h + s3mInstrumentType);
        s.name = bytes.text(h + sampleName, sampleNameLength);
        // The high byte stands apart from the low word: 0x01 and 0x0020 make paragraph 0x010020.
        s.dataParagraph = uint32_t(bytes.at(h + sampleParagraphHigh)) << 16 | bytes.word(h + s3mSampleParagraph);
        s.length = bytes.dword(h + s3mSampleLength);
        s.loopBegin = bytes.dword(h + s3mLoopBegin);
        s.loopEnd = bytes.dword(h + s3mLoopEnd);
        s.volume = bytes.at(h + s3mDefaultVolume);
        s.flags = bytes.at(h + sampleFlags);
        s.middleCRate = bytes.dword(h + s3mMiddleCRate);
        m.instruments.push_back(s);
    }
    m.cut = fileCut(file);
    return m;
}

}  // namespace render
