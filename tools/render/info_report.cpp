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
    unsigned markers = 0, samples = 0, enabled = 0, heard = 0;
    std::vector<std::pair<int, int>> played;  // order positions and their patterns, as the pass enters them
    unsigned ordersPlayed = 0;
    double seconds = 0;
    std::string clock;  // m:ss
    const char* end = "";       // how the pass ends, for a person
    const char* endName = "";  // and for --json
};

Summary summarise(const ModuleInfo& m, const SongScan& scan) {
    Summary s;
    for (uint8_t entry : m.orders) s.markers += entry >= 0xFE;
    std::set<int> played;
    for (const PlayedRow& row : scan.rows) {
        if (row.order < 0) continue;
        played.insert(row.order);
        if (s.played.empty() || s.played.back().first != row.order) s.played.push_back({row.order, row.pattern});
    }
    s.ordersPlayed = unsigned(played.size());
    for (const SampleInfo& i : m.instruments) s.samples += i.type == s3mTypeSample && i.length != 0;
    for (std::size_t c = 0; c < m.channelSettings.size(); ++c) {
        if (m.channelSettings[c] >= s3mFirstUnplayedChannel) continue;
        ++s.enabled;
        s.heard += c < scan.activeVoices;
    }
    s.seconds = double(scan.firstPassFrames()) / scan.frameRate;
    s.clock = tools::minutesAndSeconds(s.seconds);
    if (!scan.passEnds.empty()) {
        s.end = "then the song goes back to a row it played";
        s.endName = "repeats";
    } else if (scan.ended) {
        s.end = "then the song ends";
        s.endName = "ends";
    } else {
        s.end = "no row comes back within the hour";
        s.endName = "cut";
    }
    return s;
}

const char* sampleFormat(const ModuleInfo& m) {
    return m.sampleFormat == 1 ? "signed" : m.sampleFormat == 2 ? "unsigned" : "unknown";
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
    add("format: S3M, made with %s, %s samples\n", m.trackerName().c_str(), sampleFormat(m));
    add("orders: %u stored (%u marker%s), %u played\n", unsigned(m.orderCount), s.markers, s.markers == 1 ? "" : "s",
        s.ordersPlayed);
    add("patterns: %u, %u bytes\n", unsigned(m.patternCount), unsigned(scan.patternBlockBytes));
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

std::string infoJson(const ModuleInfo& m, const SongScan& scan, const std::vector<Finding>& findings,
                     const std::string& fileName) {
    using Json = nlohmann::ordered_json;
    Summary s = summarise(m, scan);
    auto seconds = [](double value) { return std::round(value * 1000) / 1000; };
    Json j;
    j["schema"] = infoJsonSchema;
    j["file"] = {{"name", fileName}, {"bytes", m.fileBytes}};
    j["title"] = m.title;
    j["format"] = "S3M";
    std::string version = m.trackerVersionText();
    j["tracker"] = {{"name", m.trackerName()},
                    {"version", version.empty() ? Json(nullptr) : Json(version)},
                    {"word", m.trackerVersion}};
    j["sampleFormat"] = sampleFormat(m);
    j["stereo"] = m.stereo();
    j["speed"] = m.speed;
    j["tempo"] = m.tempo;
    Json played = Json::array();
    for (auto [order, pattern] : s.played) played.push_back({{"order", order}, {"pattern", pattern}});
    j["orders"] = {{"count", m.orderCount},
                   {"stored", m.orders},
                   {"markers", s.markers},
                   {"played", played},
                   {"playedCount", s.ordersPlayed}};
    j["patterns"] = {{"count", m.patternCount}, {"blockBytes", scan.patternBlockBytes}};
    j["instruments"] = {{"count", m.instrumentCount}, {"samples", s.samples}};
    Json samples = Json::array();
    for (const SampleInfo& i : m.instruments) {
        if (i.type != s3mTypeSample) continue;
        samples.push_back({{"slot", i.slot},
                           {"name", i.name},
                           {"length", i.length},
                           {"loopBegin", i.loopBegin},
                           {"loopEnd", i.loopEnd},
                           {"loops", (i.loopEnd & 0xFFFF) != 0},
                           {"loopFlag", (i.flags & sampleLoopFlag) != 0},
                           {"c2spd", i.middleCRate},
                           {"volume", i.volume},
                           {"sixteenBit", (i.flags & sampleSixteenBitFlag) != 0},
                           {"stereo", (i.flags & sampleStereoFlag) != 0}});
    }
    j["samples"] = samples;
    j["channels"] = {{"enabled", s.enabled}, {"heard", s.heard}};
    j["length"] = {{"seconds", seconds(s.seconds)},
                   {"clock", s.clock},
                   {"rows", scan.firstPassRows},
                   {"end", s.endName}};
    j["sampleNames"] = Json::array();
    for (const SampleInfo& i : m.instruments) j["sampleNames"].push_back(i.name);
    j["compatibility"] = Json::array();
    for (const Finding& f : findings) {
        Json item;
        item["kind"] = f.kind;
        item["command"] = f.command.empty() ? Json(nullptr) : Json(f.command);
        item["subject"] = f.about.empty() ? Json(nullptr) : Json{{f.about, f.subject}};
        item["count"] = f.count;
        item["pastPatternEnd"] = f.pastPatternEnd;
        item["first"] = f.first ? Json{{"order", f.first->order},
                                       {"pattern", f.first->pattern},
                                       {"row", f.first->row},
                                       {"channel", f.first->channel}}
                                : Json(nullptr);
        item["values"] = f.values;
        item["passSeconds"] = f.passSeconds ? Json{{"here", seconds(f.passSeconds->first)},
                                                   {"tracker", seconds(f.passSeconds->second)}}
                                            : Json(nullptr);
        item["addedSeconds"] = f.addedSeconds ? Json(seconds(*f.addedSeconds)) : Json(nullptr);
        item["text"] = f.text;
        j["compatibility"].push_back(item);
    }
    return j.dump(2) + "\n";
}

}  // namespace render
