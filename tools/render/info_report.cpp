#include "tools/render/info_report.h"

#include <cmath>
#include <cstdio>
#include <set>

#include <nlohmann/json.hpp>

#include "loader/s3m_format.h"
#include "tools/common/clock.h"

namespace render {

namespace {

// The figures that both forms give.
struct Summary {
    unsigned markers = 0, ordersPlayed = 0, samples = 0, enabled = 0, heard = 0;
    double seconds = 0;
    std::string clock;  // m:ss
    const char* end = "";  // how the pass ends
};

Summary summarise(const ModuleInfo& m, const SongScan& scan) {
    Summary s;
    for (uint8_t entry : m.orders) s.markers += entry >= 0xFE;
    std::set<int> played;
    for (const RowPlayed& row : scan.rows)
        if (row.order >= 0) played.insert(row.order);
    s.ordersPlayed = unsigned(played.size());
    for (const SampleInfo& i : m.instruments) s.samples += i.type == s3mTypeSample && i.length != 0;
    for (std::size_t c = 0; c < m.channelSettings.size(); ++c) {
        if (m.channelSettings[c] >= s3mFirstUnplayedChannel) continue;
        ++s.enabled;
        s.heard += c < scan.activeVoices;
    }
    s.seconds = double(scan.musicFrames(1)) / scan.frameRate;
    s.clock = tools::minutesAndSeconds(s.seconds);
    s.end = !scan.passEnds.empty() ? "then the song goes back to a row it played"
            : scan.ended           ? "then the song ends"
                                   : "no row comes back within the hour";
    return s;
}

std::string sampleFormat(const ModuleInfo& m) {
    return m.sampleFormat == 1 ? "signed samples" : m.sampleFormat == 2 ? "unsigned samples" : "samples of unknown form";
}

}  // namespace

std::string infoText(const ModuleInfo& m, const SongScan& scan, const std::vector<Finding>& findings) {
    Summary s = summarise(m, scan);
    std::string out;
    char line[512];
    auto add = [&](const char* format, auto... values) {
        std::snprintf(line, sizeof line, format, values...);
        out += line;
    };
    add("title: %s\n", m.title.c_str());
    add("format: S3M, made with %s, %s\n", m.trackerName().c_str(), sampleFormat(m).c_str());
    add("orders: %u stored (%u marker%s), %u played\n", unsigned(m.orderCount), s.markers, s.markers == 1 ? "" : "s",
        s.ordersPlayed);
    add("patterns: %u\n", unsigned(m.patternCount));
    add("instruments: %u, %u of them samples\n", unsigned(m.instrumentCount), s.samples);
    add("channels: %u enabled, %u heard\n", s.enabled, s.heard);
    add("speed: %u\n", unsigned(m.speed));
    add("tempo: %u\n", unsigned(m.tempo));
    add("length: %.3f s (%s), %u rows; %s\n", s.seconds, s.clock.c_str(), unsigned(scan.firstPassRows), s.end);
    // The names up to the last one given: authors write their message there.
    std::size_t named = m.instruments.size();
    while (named > 0 && m.instruments[named - 1].name.empty()) --named;
    out += "sample names:\n";
    for (std::size_t i = 0; i < named; ++i) add("%4zu  %s\n", i + 1, m.instruments[i].name.c_str());
    if (findings.empty()) {
        out += "compatibility: nothing in this module plays otherwise than in its tracker\n";
    } else {
        out += "compatibility: plays otherwise than in its tracker:\n";
        for (const Finding& f : findings) out += "  " + f.text + "\n";
    }
    return out;
}

std::string infoJson(const ModuleInfo& m, const SongScan& scan, const std::vector<Finding>& findings) {
    Summary s = summarise(m, scan);
    nlohmann::ordered_json j;
    j["title"] = m.title;
    j["format"] = "S3M";
    j["tracker"] = m.trackerName();
    j["trackerVersion"] = m.trackerVersion;
    j["sampleFormat"] = m.sampleFormat == 1 ? "signed" : m.sampleFormat == 2 ? "unsigned" : "unknown";
    j["orders"] = {{"stored", m.orderCount}, {"markers", s.markers}, {"played", s.ordersPlayed}};
    j["patterns"] = m.patternCount;
    j["instruments"] = m.instrumentCount;
    j["samples"] = s.samples;
    j["channels"] = {{"enabled", s.enabled}, {"heard", s.heard}};
    j["speed"] = m.speed;
    j["tempo"] = m.tempo;
    j["length"] = {{"seconds", std::round(s.seconds * 1000) / 1000},
                   {"clock", s.clock},
                   {"rows", scan.firstPassRows},
                   {"passEnds", !scan.passEnds.empty()},
                   {"songEnds", scan.ended}};
    j["sampleNames"] = nlohmann::ordered_json::array();
    for (const SampleInfo& i : m.instruments) j["sampleNames"].push_back(i.name);
    j["compatibility"] = nlohmann::ordered_json::array();
    for (const Finding& f : findings) {
        nlohmann::ordered_json item;
        item["kind"] = f.kind;
        if (!f.letter.empty()) item["letter"] = f.letter;
        if (!f.about.empty()) item[f.about] = f.subject;
        item["count"] = f.count;
        if (f.first) {
            item["first"] = {{"order", f.first->order}, {"pattern", f.first->pattern}, {"row", f.first->row}};
            if (f.first->channel) item["first"]["channel"] = f.first->channel;
        }
        item["text"] = f.text;
        j["compatibility"].push_back(item);
    }
    return j.dump(2) + "\n";
}

}  // namespace render
