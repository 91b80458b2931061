// The calls of the page's own instance: what the module holds and how it
// plays, from the code of muzak-render's --info and --json, the map of the
// whole pass, and the rows around the one playing as muzak-play shows them.
#include <nlohmann/json.hpp>

#include "face.h"
#include "tools/play/pattern_view.h"
#include "tools/render/compatibility.h"
#include "tools/render/info_report.h"
#include "tools/render/module_info.h"
#include "tools/render/packed_row.h"
#include "tools/render/song_scan.h"

using face::handBack;

namespace {

// The module's first pass with its rows, scanned once per module.
struct Analysis {
    render::SongScan scan;
    render::ModuleInfo contents;
    std::vector<render::Finding> findings;
};
Analysis analysis;

}  // namespace

// Scans the module read last; false where the loader refuses it (and
// muzak_error() has nothing to add: the tools say the same).
FACE_EXPORT bool muzak_analyse() {
    render::ScanRequest request;
    request.keepRows = true;
    analysis = {};
    std::string error;
    if (!render::scanSong(face::module().source(), request, &analysis.scan, &error)) return false;
    analysis.contents = render::readModuleInfo(face::module().bytes());
    analysis.findings = render::compatibilityReport(analysis.contents, analysis.scan);
    return true;
}

FACE_EXPORT const char* muzak_info_text() {
    return handBack(render::infoText(analysis.contents, analysis.scan, analysis.findings));
}

FACE_EXPORT const char* muzak_info_json() {
    return handBack(render::infoJson(analysis.contents, analysis.scan, analysis.findings, face::moduleName()));
}

// The first pass as it plays, a row at a time: {"rate": Hz, "channels": bits
// of those with a note anywhere, "rows": [[frame, order, pattern, row,
// channels with a note starting], ...]}.
FACE_EXPORT const char* muzak_pass_map() {
    const render::SongScan& scan = analysis.scan;
    nlohmann::json rows = nlohmann::json::array();
    uint32_t any = 0;
    for (const render::PlayedRow& r : scan.rows) {
        uint32_t notes = 0;
        for (const render::Cell& cell : render::readPackedRow(scan.patternBlock, r.start, r.limit).cells)
            if (cell.note && cell.channel < 32) notes |= uint32_t(1) << cell.channel;
        any |= notes;
        rows.push_back({r.frame, r.order, r.pattern, r.row, notes});
    }
    nlohmann::json out = {{"rate", scan.frameRate}, {"channels", any}, {"rows", std::move(rows)}};
    return handBack(out.dump());
}

// `lines` rows of `pattern` around `row` (marked), of the channels in
// `channels` (bit c - 1 for channel c), a heading first, as muzak-play's
// rows view shows them; `columns` wide at most (0: all the channels).
FACE_EXPORT const char* muzak_rows(int pattern, int row, int lines, uint32_t channels, int columns) {
    const render::SongScan& scan = analysis.scan;
    int64_t start = pattern >= 0 && std::size_t(pattern) < scan.patternStarts.size()
                        ? scan.patternStarts[std::size_t(pattern)]
                        : -1;
    auto rows = play::patternRows(scan.patternBlock, start, 64);
    std::string text;
    for (const std::string& line : play::rowLines(rows, row - lines / 2, lines, row, channels, columns))
        text += line + "\n";
    return handBack(text);
}
