#include "tools/render/module_info.h"

#include <cstdio>

#include "loader/s3m_format.h"

namespace render {

namespace {

// Header fields that only the host reads.
constexpr uint16_t titleLength = 28;
constexpr uint16_t trackerVersionOffset = 0x28;
constexpr uint16_t sampleFormatOffset = 0x2A;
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
    uint32_t dword(uint64_t i) const { return word(i) | uint32_t(word(i + 2)) << 16; }
    std::string text(uint64_t i, std::size_t length) const {
        std::string s;
        for (std::size_t k = 0; k < length && at(i + k); ++k) {
            uint8_t c = at(i + k);
            s += c >= 0x20 && c < 0x7F ? char(c) : '?';
        }
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    uint64_t size() const { return b_.size(); }

private:
    const std::vector<uint8_t>& b_;
};

// A packed pattern: a length word, then rows of entries closed by a zero
// byte, read as the player reads them: not bounded by the length word, and a
// row cut after its 32nd entry, the rest read as the next row.
PatternInfo unpack(const Bytes& bytes, uint64_t start) {
    constexpr std::size_t entriesPerRow = 32;
    PatternInfo pattern;
    uint16_t length = bytes.word(start);
    uint64_t at = start + s3mPatternFirstRow;
    for (std::size_t r = 0; r < pattern.rows.size(); ++r) {
        auto& row = pattern.rows[r];
        while (at < bytes.size()) {
            if (row.size() == entriesPerRow && bytes.at(at) != s3mRowEnd) break;
            uint8_t head = bytes.at(at++);
            if (head == s3mRowEnd) break;
            Cell cell{uint8_t(head & s3mEntryChannel), {}, {}, {}, {}, {}};
            if (head & s3mEntryNote) {
                cell.note = bytes.at(at++);
                cell.instrument = bytes.at(at++);
            }
            if (head & s3mEntryVolume) cell.volume = bytes.at(at++);
            if (head & s3mEntryCommand) {
                cell.command = bytes.at(at++);
                cell.info = bytes.at(at++);
            }
            row.push_back(cell);
        }
        // Trackers count the length word in the length or leave it out: only
        // a row that reaches past both ends runs on.
        if (pattern.rowPastEnd < 0 && length >= s3mPatternFirstRow && at > start + s3mPatternFirstRow + length)
            pattern.rowPastEnd = int(r);
    }
    return pattern;
}

}  // namespace

std::string ModuleInfo::trackerName() const {
    unsigned major = (trackerVersion >> 8) & 0x0F, minor = trackerVersion & 0xFF;
    char number[16];
    std::snprintf(number, sizeof number, "%u.%02X", major, minor);
    switch (trackerVersion >> 12) {
    case 1: return std::string("Scream Tracker ") + number;
    case 2: return std::string("Imago Orpheus ") + number;
    case 3: return std::string("Impulse Tracker ") + number;
    case 4: return "Schism Tracker";
    case 5: return "OpenMPT";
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
    m.title = bytes.text(0, titleLength);
    m.trackerVersion = bytes.word(trackerVersionOffset);
    m.sampleFormat = bytes.word(sampleFormatOffset);
    m.orderCount = bytes.word(s3mOrderCount);
    m.instrumentCount = bytes.word(s3mInstrumentCount);
    m.patternCount = bytes.word(s3mPatternCount);
    m.speed = bytes.at(s3mInitialSpeed);
    m.tempo = bytes.at(s3mInitialTempo);
    for (std::size_t c = 0; c < m.channelSettings.size(); ++c) m.channelSettings[c] = bytes.at(s3mChannelSettings + c);
    for (uint16_t i = 0; i < m.orderCount; ++i) m.orders.push_back(bytes.at(s3mHeaderSize + i));
    const uint64_t instrumentPointers = uint64_t(s3mHeaderSize) + m.orderCount;
    const uint64_t patternPointers = instrumentPointers + 2 * uint64_t(m.instrumentCount);
    for (uint16_t i = 0; i < m.instrumentCount && instrumentPointers + 2 * i < bytes.size(); ++i) {
        uint64_t h = uint64_t(bytes.word(instrumentPointers + 2 * i)) * 16;
        SampleInfo s;
        s.type = bytes.at(h + s3mInstrumentType);
        s.name = bytes.text(h + sampleName, sampleNameLength);
        s.dataParagraph = uint32_t(bytes.at(h + sampleParagraphHigh)) << 16 | bytes.word(h + s3mSampleParagraph);
        s.length = bytes.dword(h + s3mSampleLength);
        s.loopBegin = bytes.dword(h + s3mLoopBegin);
        s.loopEnd = bytes.dword(h + s3mLoopEnd);
        s.volume = bytes.at(h + s3mDefaultVolume);
        s.flags = bytes.at(h + sampleFlags);
        s.middleCRate = bytes.dword(h + s3mMiddleCRate);
        m.instruments.push_back(s);
    }
    // A pattern pointer of 0 stands for an empty pattern.
    for (uint16_t p = 0; p < m.patternCount && patternPointers + 2 * p < bytes.size(); ++p) {
        uint16_t pointer = bytes.word(patternPointers + 2 * p);
        m.patterns.push_back(pointer ? unpack(bytes, uint64_t(pointer) * 16) : PatternInfo{});
    }
    return m;
}

}  // namespace render
