/*
 * Puts arbitrary bytes through the song scan, the header reader and the compatibility report and
 * prints the results as text and as JSON; runAnalysis() and analysisJson() share this one path, so
 * both see an input handled alike.
 */
#include "fuzz/analysis_run.h"

#include <cstdlib>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/module_run.h"
#include "tools/render/compatibility.h"
#include "tools/render/info_report.h"
#include "tools/render/module_info.h"
#include "tools/render/song_scan.h"

namespace fuzz {

namespace {

struct Analysis {
    std::string text, json;
};

Analysis analyse(const uint8_t* data, std::size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    render::ScanRequest request;
    request.keepRows = true;
    request.interruptLimit = playedInterrupts;  // as many as the module fuzzer plays
    render::SongScan scan;
    render::scanSong(host::sourceOf(bytes), request, &scan);
    render::ModuleInfo module = render::readModuleInfo(bytes);
    auto findings = render::compatibilityReport(module, scan);
    return {render::infoText(module, scan, findings), render::infoJson(module, scan, findings, "fuzz.s3m")};
}

}  // namespace

std::string analysisJson(const uint8_t* data, std::size_t size) { return analyse(data, size).json; }

bool runAnalysis(const uint8_t* data, std::size_t size) {
    // An input that claims more than runSampleBytes is turned away before any scan. One that
    // passes is run in full first, and only then does keptSampleBytes decide whether it is worth
    // keeping.
    if (claimedSampleBytes(data, size) > runSampleBytes) return false;
    Analysis a = analyse(data, size);
    if (a.json.empty() || a.text.empty()) std::abort();
    return claimedSampleBytes(data, size) <= keptSampleBytes;
}

}  // namespace fuzz
