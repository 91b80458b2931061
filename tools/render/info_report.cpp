/*
 * Writes what is known of a module as lines of text or as one JSON object. Both forms take their
 * counts, length and ending from summarise, so they cannot disagree; the other fields come
 * straight from the module's header data, the scan of the rows played and the findings. The text
 * is for reading and leaves out empty names, while the JSON keeps its fields present and writes
 * null where a value does not apply.
 */
#include "tools/render/info_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include <nlohmann/json.hpp>

#include "loader/s3m_format.h"
#include "tools/common/clock.h"
#include "tools/render/packed_row.h"

namespace render {

namespace {

// The figures that both forms give.
struct Summary {
    // The channels the module plays; of them those with a voice on the card;
    // of these those whose rows in the pass name an instrument, as the
    // stems of --stems do: one stem each.
    unsigned markers = 0, samples = 0, enabled = 0, withVoice = 0, playingNotes = 0;
    // An order entered again later is listed again, so this can be longer than ordersPlayed, which
    // counts distinct positions.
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
        // Only a change of order adds an entry. Rows in orders 0, 0, 1, 0 give the entries 0, 1,
        // 0, while the set holds 2 positions.
        if (s.played.empty() || s.played.back().first != row.order) s.played.push_back({row.order, row.pattern});
    }
    s.ordersPlayed = unsigned(played.size());
    // A slot of sample type with no length does not count as a sample.
    for (const SampleInfo& i : m.instruments) s.samples += i.type == s3mTypeSample && i.length != 0;
    uint32_t naming = 0;
    for (const PlayedRow& row : scan.rows)
        for (const Cell& cell : readPackedRow(scan.patternBlock, row.start, row.limit).cells)
            if (cell.instrument.value_or(0) != 0) naming |= uint32_t(1) << cell.channel;
    for (std::size_t c = 0; c < m.channelSettings.size(); ++c) {
        // A channel past the voices still counts as enabled if its setting says so, but gets no
        // further. With 14 active voices, an enabled channel at c = 14 adds to enabled only, even
        // if its rows name instruments.
        if (m.channelSettings[c] >= s3mFirstUnplayedChannel || c >= scan.activeVoices) {
            s.enabled += m.channelSettings[c] < s3mFirstUnplayedChannel;
            continue;
        }
        ++s.enabled;
        ++s.withVoice;
        s.playingNotes += naming >> c & 1;
    }
    s.seconds = double(scan.firstPassFrames()) / scan.frameRate;
    s.clock = tools::minutesAndSeconds(s.seconds);
    // The order of the tests matters: a recorded pass end wins over scan.ended, and the cut
    // wording is left for a scan that has neither.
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
    // Each line made by add is cut to fit this buffer, its newline included, so text of unbounded
    // length should not go through it.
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
    add("channels: %u enabled, %u with a voice, %u playing notes\n", s.enabled, s.withVoice, s.playingNotes);
    add("speed: %u\n", unsigned(m.speed));
    add("tempo: %u\n", unsigned(m.tempo));
    add("length: %.3f s (%s), %u rows; %s\n", s.seconds, s.clock.c_str(), unsigned(scan.firstPassRows), s.end);
    // The names given, each by its slot: authors write their message there.
    // An empty slot is left out (the JSON keeps every slot).
    const bool named = std::any_of(m.instruments.begin(), m.instruments.end(),
                                   [](const auto& instrument) { return !instrument.name.empty(); });
    out += named ? "sample names:\n" : "sample names: none\n";
    // The vector holds the slots in order from the first, so the index plus 1 is the slot number.
    for (std::size_t i = 0; i < m.instruments.size(); ++i)
        if (!m.instruments[i].name.empty()) add("%4zu  %s\n", i + 1, m.instruments[i].name.c_str());
    if (findings.empty()) {
        out += "compatibility: nothing in this module plays otherwise than in its tracker\n";
    } else {
        out += "compatibility: plays otherwise than in its tracker:\n";
        // Appended directly rather than through add, so a long finding is not shortened.
        for (const Finding& f : findings) out += "  " + f.text + "\n";
    }
    return out;
}

std::string infoJson(const ModuleInfo& m, const SongScan& scan, const std::vector<Finding>& findings,
                     const std::string& fileName) {
    // Objects are filled field by field (a brace list builds a temporary
    // array for each field), into room for all their fields: an ordered
    // object is a vector of pairs with constant keys, whose growth copies
    // every value already in it, subtrees and all.
    using Json = nlohmann::ordered_json;
    // Replaces the value with an empty object and returns it for filling. The room reserved also
    // keeps references to its fields, such as `cut` or `first`, valid while more fields are added;
    // past that room the vector would move them.
    auto object = [](Json& at, std::size_t fields) -> Json& {
        at = Json::object();
        at.get_ref<Json::object_t&>().reserve(fields);
        return at;
    };
    Summary s = summarise(m, scan);
    // Rounds to milliseconds: 12.34567 becomes 12.346.
    auto seconds = [](double value) { return std::round(value * 1000) / 1000; };
    auto orNull = [](bool given, auto value) { return given ? Json(value) : Json(nullptr); };
    Json j;
    // Keep this at or above the number of fields set on j, which is 17 here.
    object(j, 20);
    j["schema"] = infoJsonSchema;
    Json& file = object(j["file"], 3);
    file["name"] = fileName;
    file["bytes"] = m.fileBytes;
    // Naming the field creates it as null, and it stays so for a file that is not cut.
    Json& cut = file["cut"];
    if (m.cut) {
        object(cut, 7);
        cut["part"] = m.cut->part;
        // The other parts have no number of their own. Null keeps their 0 from being read as a
        // slot, while 0 remains a real number for a pattern.
        cut["number"] = orNull(m.cut->part == "instrument" || m.cut->part == "pattern" || m.cut->part == "sample",
                               m.cut->number);
        cut["inside"] = m.cut->inside;
        cut["samplesCut"] = m.cut->samplesCut;
        cut["silentBytes"] = m.cut->silentBytes;
        cut["patternsPastEnd"] = m.cut->patternsPastEnd;
        cut["instrumentsPastEnd"] = m.cut->instrumentsPastEnd;
    }
    j["title"] = m.title;
    j["format"] = "S3M";
    Json& tracker = object(j["tracker"], 3);
    std::string version = m.trackerVersionText();
    tracker["name"] = m.trackerName();
    // Null for a tracker whose version word yields no version text; the raw word follows in any
    // case.
    tracker["version"] = orNull(!version.empty(), version);
    tracker["word"] = m.trackerVersion;
    j["sampleFormat"] = sampleFormat(m);
    j["stereo"] = m.stereo();
    j["speed"] = m.speed;
    j["tempo"] = m.tempo;
    Json& orders = object(j["orders"], 5);
    orders["count"] = m.orderCount;
    orders["stored"] = m.orders;
    orders["markers"] = s.markers;
    Json& played = orders["played"] = Json::array();
    for (auto [order, pattern] : s.played) {
        // The reference is used up before the next entry is added, since growth of the array may
        // move its elements.
        Json& entry = object(played.emplace_back(), 2);
        entry["order"] = order;
        entry["pattern"] = pattern;
    }
    orders["playedCount"] = s.ordersPlayed;
    Json& patterns = object(j["patterns"], 2);
    patterns["count"] = m.patternCount;
    patterns["blockBytes"] = scan.patternBlockBytes;
    Json& instruments = object(j["instruments"], 2);
    instruments["count"] = m.instrumentCount;
    instruments["samples"] = s.samples;
    Json& samples = j["samples"] = Json::array();
    for (const SampleInfo& i : m.instruments) {
        // This list keeps samples of zero length, which the count in instruments.samples leaves
        // out, so the two can differ.
        if (i.type != s3mTypeSample) continue;
        Json& sample = object(samples.emplace_back(), 11);
        sample["slot"] = i.slot;
        sample["name"] = i.name;
        sample["length"] = i.length;
        sample["loopBegin"] = i.loopBegin;
        sample["loopEnd"] = i.loopEnd;
        // Taken from the low 16 bits of the loop end, not from the flag: a set flag with a loop
        // end of 0 gives loops false and loopFlag true. Both are given so that a reader can see
        // them differ.
        sample["loops"] = (i.loopEnd & 0xFFFF) != 0;
        sample["loopFlag"] = (i.flags & sampleLoopFlag) != 0;
        sample["c2spd"] = i.middleCRate;
        sample["volume"] = i.volume;
        sample["sixteenBit"] = (i.flags & sampleSixteenBitFlag) != 0;
        sample["stereo"] = (i.flags & sampleStereoFlag) != 0;
    }
    Json& channels = object(j["channels"], 3);
    channels["enabled"] = s.enabled;
    channels["heard"] = s.withVoice;
    channels["playingNotes"] = s.playingNotes;
    Json& length = object(j["length"], 4);
    length["seconds"] = seconds(s.seconds);
    length["clock"] = s.clock;
    length["rows"] = scan.firstPassRows;
    length["end"] = s.endName;
    Json& names = j["sampleNames"] = Json::array();
    // Empty names stay in, so a name's position in the array gives its slot.
    for (const SampleInfo& i : m.instruments) names.push_back(i.name);
    Json& report = j["compatibility"] = Json::array();
    for (const Finding& f : findings) {
        Json& item = object(report.emplace_back(), 12);
        item["kind"] = f.kind;
        item["command"] = orNull(!f.command.empty(), f.command);
        Json& subject = item["subject"];
        // Becomes an object with one key, such as {"sample": 3}, or stays null for a finding
        // without a subject.
        if (!f.about.empty()) subject[f.about] = f.subject;
        item["count"] = f.count;
        item["pastPatternEnd"] = f.pastPatternEnd;
        Json& first = item["first"];
        if (f.first) {
            object(first, 4);
            first["order"] = f.first->order;
            first["pattern"] = f.first->pattern;
            first["row"] = f.first->row;
            first["channel"] = f.first->channel;
        }
        item["values"] = f.values;
        Json& pass = item["passSeconds"];
        if (f.passSeconds) {
            object(pass, 2);
            pass["here"] = seconds(f.passSeconds->first);
            pass["tracker"] = seconds(f.passSeconds->second);
        }
        // The argument is worked out even when the value is absent, hence value_or; the 0 is then
        // dropped for null.
        item["addedSeconds"] = orNull(bool(f.addedSeconds), seconds(f.addedSeconds.value_or(0)));
        item["advice"] = orNull(!f.advice.empty(), f.advice);
        item["text"] = f.text;
    }
    // A file name need not be UTF-8: what is not shows as U+FFFD.
    return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace render
