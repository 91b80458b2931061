/*
 * Unpacks a pattern's rows and lays them out as a text grid. patternRows walks the packed bytes
 * from the pattern's start; rowLines picks the channels that fit, writes a heading and formats
 * each row through cellText. The columns line up only because a cell's text has a constant length,
 * which the helpers for its fields must keep.
 */
#include "tools/play/pattern_view.h"

#include <algorithm>
#include <cstdio>

#include "loader/s3m_format.h"

namespace play {

namespace {

constexpr std::size_t cellWidth = 13;         // "C-4 01 40 A06"
constexpr std::size_t rowNumberWidth = 5;     // "> 17 "
constexpr uint32_t segmentBytes = 0x10000;    // the row reader's offset is 16 bits

std::string noteText(uint8_t note) {
    if (note == s3mNoNote) return "...";
    if (note == s3mNoteCut) return "^^^";
    static constexpr const char* names[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    const int semitone = note & 0x0F, octave = note >> 4;
    // 0x40 gives C-4. The octave is reduced to one digit to keep the text at three characters.
    return std::string(semitone < 12 ? names[semitone] : "?-") + char('0' + octave % 10);
}

std::string twoDigits(const std::optional<uint8_t>& value, bool zeroIsNone) {
    // Instrument 0 means none, but volume 0 is a real volume and shows as 00.
    if (!value || (zeroIsNone && *value == 0)) return "..";
    char text[8];
    std::snprintf(text, sizeof text, "%02u", unsigned(*value % 100));
    return text;
}

}  // namespace

std::vector<render::PackedRow> patternRows(std::span<const uint8_t> block, int64_t start, int count) {
    std::vector<render::PackedRow> rows;
    // A negative start is turned away before the cast: as an unsigned number, -1 plus the offset
    // could wrap to a small value and pass.
    if (start < 0 || uint64_t(start) + s3mPatternFirstRow > block.size()) return rows;
    const uint32_t limit = uint32_t(std::min<uint64_t>(block.size(), uint64_t(start) + segmentBytes));
    uint32_t at = uint32_t(start) + s3mPatternFirstRow;
    for (int r = 0; r < count; ++r) {
        // Rows vary in length, so a row is found only by reading those before it.
        rows.push_back(render::readPackedRow(block, at, limit));
        at = rows.back().end;
    }
    return rows;
}

std::string cellText(const render::Cell& cell) {
    std::string text = noteText(cell.note.value_or(s3mNoNote)) + " " + twoDigits(cell.instrument, true) + " " +
                       twoDigits(cell.volume, false) + " ";
    if (!cell.command || *cell.command == 0) return text + "...";
    char command[8];
    const uint8_t letter = *cell.command;
    // Command 1 is A and 26 is Z.
    std::snprintf(command, sizeof command, "%c%02X", letter <= 26 ? char('A' + letter - 1) : '?',
                  unsigned(cell.info.value_or(0)));
    return text + command;
}

std::vector<std::string> rowLines(const std::vector<render::PackedRow>& rows, int first, int lines, int current,
                                  uint32_t channels, int columns) {
    const std::size_t limit = columns > 1 ? std::size_t(columns - 1) : SIZE_MAX;
    std::vector<int> shown;
    for (int c = 0; c < 32; ++c) {
        if (!(channels >> c & 1)) continue;
        // Two channels need 5 + 2 * 14 - 1 = 32 characters. The first channel is taken even when
        // too wide, and its lines are then cut.
        const std::size_t width = rowNumberWidth + (shown.size() + 1) * (cellWidth + 1) - 1;
        if (width > limit && !shown.empty()) break;
        shown.push_back(c);
    }
    auto fitted = [&](std::string line) {
        if (line.size() > limit) line.resize(limit);
        return line;
    };
    std::vector<std::string> out;
    std::string heading(rowNumberWidth, ' ');
    for (std::size_t i = 0; i < shown.size(); ++i) {
        std::string label = std::to_string(shown[i] + 1);
        heading += (i ? "|" : "") + label + std::string(cellWidth - label.size(), ' ');
    }
    while (!heading.empty() && heading.back() == ' ') heading.pop_back();
    out.push_back(fitted(heading));
    for (int r = first; r < first + lines; ++r) {
        // Rows outside the pattern still take an empty line, so the lines below the heading number
        // `lines` whatever `first` is.
        if (r < 0 || r >= int(rows.size())) {
            out.emplace_back();
            continue;
        }
        char number[16];
        std::snprintf(number, sizeof number, "%c%3d ", r == current ? '>' : ' ', r);
        std::string line = number;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            render::Cell cell{uint8_t(shown[i]), {}, {}, {}, {}, {}, 0};
            // A channel absent from the packed row keeps the empty cell; if it comes twice, the
            // last entry wins.
            for (const render::Cell& c : rows[std::size_t(r)].cells)
                if (c.channel == shown[i]) cell = c;
            line += (i ? "|" : "") + cellText(cell);
        }
        out.push_back(fitted(line));
    }
    return out;
}

}  // namespace play
