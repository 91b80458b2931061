/*
 * Finds where a module file that stops too soon is cut, and words the result for a person. fileCut
 * lays out the parts that the header and its pointer tables place in the file as byte ranges,
 * counting on the way the instruments, samples and patterns that the end affects, then picks the
 * one part to name. cutText makes a sentence of that. Reads go through Bytes, which gives a filler
 * byte past the end, so a short file can be walked like a whole one.
 */
#include "tools/render/file_cut.h"

#include <algorithm>

#include "loader/s3m_format.h"
#include "player/player_data.h"

namespace render {

namespace {

// What the loader finds past the file's end in a table: bytes of 0xFF; in
// an instrument header, bytes of 0.
constexpr uint8_t absentTableByte = 0xFF;

class Bytes {
public:
    explicit Bytes(const std::vector<uint8_t>& b) : b_(b) {}
    uint8_t at(uint64_t i, uint8_t absent = absentTableByte) const { return i < b_.size() ? b_[i] : absent; }
    uint16_t word(uint64_t i, uint8_t absent = absentTableByte) const {
        return uint16_t(at(i, absent) | at(i + 1, absent) << 8);
    }

private:
    // Held by reference: the vector must outlive this object.
    const std::vector<uint8_t>& b_;
};

// A part of the file that the loader reads, from `start` up to `end`.
struct Part {
    const char* name;
    int number;
    uint64_t start, end;
};

std::string withCommas(uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // The test on i keeps a comma from leading when the digits divide evenly. For 40000 the
        // one comma goes in at i = 2, where 3 digits remain: "40,000".
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string counted(uint64_t n, const char* one, const char* many) {
    return withCommas(n) + " " + (n == 1 ? one : many);
}

// The names compared here must match those fileCut gives its parts; one that matches none is
// worded as a sample.
std::string partName(const FileCut& c) {
    const std::string n = std::to_string(c.number);
    if (c.part == "header") return "the header";
    if (c.part == "orders") return "the order list";
    if (c.part == "instrumentPointers") return "the instrument pointers";
    if (c.part == "patternPointers") return "the pattern pointers";
    if (c.part == "instrument") return "instrument " + n + "'s header";
    if (c.part == "pattern") return "pattern " + n;
    return "sample " + n + "'s data";
}

}  // namespace

std::optional<FileCut> fileCut(const std::vector<uint8_t>& file) {
    const Bytes bytes(file);
    const uint64_t size = file.size();
    std::vector<Part> parts;
    parts.push_back({"header", 0, 0, s3mHeaderSize});
    // The lists stand where the stored counts place them; the player reads
    // as much of each as its tables hold.
    const uint16_t orders = bytes.word(s3mOrderCount), instruments = bytes.word(s3mInstrumentCount),
                   patterns = bytes.word(s3mPatternCount);
    // The full stored counts place the tables, even where fewer entries are loaded: clamping them
    // here would move every table that follows.
    const uint64_t instrumentPointers = uint64_t(s3mHeaderSize) + orders;
    const uint64_t patternPointers = instrumentPointers + 2 * uint64_t(instruments);
    const int loadedInstruments = std::min<int>(instruments, instrumentSlots);
    const int loadedPatterns = std::min<int>(patterns, patternSlots);
    parts.push_back({"orders", 0, s3mHeaderSize, s3mHeaderSize + uint64_t(std::min<int>(orders, orderSlots))});
    parts.push_back({"instrumentPointers", 0, instrumentPointers, instrumentPointers + 2 * uint64_t(loadedInstruments)});
    // At least one pointer is counted, since the first pattern's is read below even when the
    // header stores no patterns.
    parts.push_back({"patternPointers", 0, patternPointers, patternPointers + 2 * uint64_t(std::max(loadedPatterns, 1))});

    FileCut cut;
    cut.fileBytes = size;
    for (int i = 0; i < loadedInstruments; ++i) {
        // A pointer missing from the file reads as 0xFFFF, so the header lands at 0xFFFF0, past
        // the end of a file too short to hold the table, and the slot counts as past the end.
        const uint64_t header = uint64_t(bytes.word(instrumentPointers + 2 * uint64_t(i))) * 16;
        parts.push_back({"instrument", i + 1, header, header + s3mInstrumentHeaderSize});
        if (header >= size) ++cut.instrumentsPastEnd;
        if (bytes.at(header + s3mInstrumentType, 0) != s3mTypeSample) continue;
        // Of the 32-bit fields the loader takes the low halves.
        const uint16_t length = bytes.word(header + s3mSampleLength, 0);
        if (length == 0) continue;
        const uint64_t data = uint64_t(bytes.word(header + s3mSampleParagraph, 0)) * 16;
        parts.push_back({"sample", i + 1, data, data + length});
        if (data + length > size) {
            ++cut.samplesCut;
            // Only bytes beyond the end count. A sample at 1,600 of 500 bytes ends at 2,100: a
            // file of 1,800 bytes lacks 300 of them, one of 1,000 bytes all 500.
            cut.silentBytes += data + length - std::max(data, size);
        }
    }
    const uint64_t firstPattern = uint64_t(bytes.word(patternPointers)) * 16;
    for (int p = 0; p < loadedPatterns; ++p) {
        const uint64_t start = uint64_t(bytes.word(patternPointers + 2 * uint64_t(p))) * 16;
        if (start < firstPattern) continue;  // outside the block, empty in any file
        // Without a whole length word the stored length is taken as 0; the part then ends at start
        // + 2, still past the file's end, so it is found as cut.
        const uint64_t stored = start + 2 <= size ? bytes.word(start) : 0;
        parts.push_back({"pattern", p, start, start + 2 + stored});
        if (start >= size) ++cut.patternsPastEnd;
    }

    // The part the end falls in, the latest-placed where they overlap; else
    // the first one past it.
    const Part* in = nullptr;
    const Part* past = nullptr;
    for (const Part& part : parts) {
        // Empty parts and those wholly in the file cannot be the answer. Whatever was counted
        // above does reach past the end, so a file with a count is never reported as whole.
        if (part.end <= part.start || part.end <= size) continue;
        if (part.start < size && (!in || part.start >= in->start)) in = &part;
        if (part.start >= size && (!past || part.start < past->start)) past = &part;
    }
    if (!in && !past) return {};
    const Part& at = in ? *in : *past;
    cut.part = at.name;
    cut.number = at.number;
    cut.inside = in != nullptr;
    return cut;
}

std::string cutText(const FileCut& c) {
    std::string text = "the file ends at byte " + withCommas(c.fileBytes) + (c.inside ? ", inside " : ", before ") +
                       partName(c);
    std::vector<std::string> clauses;
    if (c.inside && c.part == "pattern") clauses.push_back("its rows past the end play empty");
    if (c.inside && c.part == "orders") clauses.push_back("the orders past the end are not played");
    if (c.samplesCut)
        clauses.push_back(counted(c.samplesCut, "sample", "samples") + " cut, " +
                          counted(c.silentBytes, "byte", "bytes") + " played as silence");
    if (c.patternsPastEnd)
        clauses.push_back(counted(c.patternsPastEnd, "pattern", "patterns") + " past the end play" +
                          (c.patternsPastEnd == 1 ? "s" : "") + " empty");
    if (c.instrumentsPastEnd)
        clauses.push_back(counted(c.instrumentsPastEnd, "instrument", "instruments") + " past the end " +
                          (c.instrumentsPastEnd == 1 ? "is" : "are") + " empty");
    // The first clause follows a colon and the others a semicolon; with no clauses the sentence
    // stops after the part's name.
    for (std::size_t i = 0; i < clauses.size(); ++i) text += (i ? "; " : ": ") + clauses[i];
    return text;
}

}  // namespace render
