// The tools' analysis of a module (the song scan, the compatibility report,
// --info's text and JSON), run in the test's process on modules built in
// code: every finding against a walk of the module written here, the order
// of causes and effects, the JSON's fields, and the modules that once
// crashed it or made it slow.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/analysis_run.h"
#include "fuzz/module_seeds.h"
#include "platform/host/playback.h"
#include "sequencer/command_list.h"
#include "support/fuzzer_findings.h"
#include "support/real_modules.h"
#include "support/song_walk.h"
#include "tools/render/compatibility.h"
#include "tools/render/info_report.h"
#include "tools/render/module_info.h"
#include "tools/render/song_scan.h"
#include "tools/render/stems.h"
#include "tools/s3m/module_builder.h"

using nlohmann::json;

namespace {

struct Analysis {
    render::ModuleInfo module;
    render::SongScan scan;
    std::vector<render::Finding> findings;
};

Analysis analyse(const std::vector<uint8_t>& bytes) {
    Analysis a;
    render::ScanRequest request;
    request.keepRows = true;
    EXPECT_TRUE(render::scanSong(host::sourceOf(bytes), request, &a.scan));
    a.module = render::readModuleInfo(bytes);
    a.findings = render::compatibilityReport(a.module, a.scan);
    return a;
}

json reportJson(const std::vector<uint8_t>& bytes, const std::string& fileName = "m.s3m") {
    Analysis a = analyse(bytes);
    return json::parse(render::infoJson(a.module, a.scan, a.findings, fileName));
}

s3m::Sample tone(bool looped = true) {
    s3m::Sample s;
    for (int i = 0; i < 2000; ++i) s.data.push_back(uint8_t(128 + (i % 50 < 25 ? 60 : -60)));
    if (looped) s.loopEnd = uint32_t(s.data.size());
    return s;
}

s3m::Entry noteOn(uint8_t channel, uint8_t instrument = 1) { return {channel, s3m::noteByte(4, 0), instrument}; }

s3m::Entry command(uint8_t channel, char letter, uint8_t info) {
    return {channel, {}, 0, {}, commandOfLetter(letter), info};
}

// Patches an instrument header of a built module: its flags byte.
void setFlags(std::vector<uint8_t>& bytes, const s3m::ModuleBuilder& m, std::size_t index, uint8_t flags) {
    bytes[m.layout().instrumentHeaderOffsets[index] + 0x1F] = flags;
}

// What a finding counted by entries should say: the entries along the first
// pass (as the format's rules walk it) that `counts` takes, the first of
// them, the values it gives.
json expectedFinding(const s3m::ModuleBuilder& m, const std::function<std::optional<int>(const s3m::Entry&)>& counts) {
    unsigned count = 0;
    json first;
    std::set<int> values;
    const auto pass = test::walkPasses(m, 1)[0];
    for (const test::RowVisit& v : pass)
        for (const s3m::Entry& e : m.patterns[std::size_t(v.pattern)].rows[std::size_t(v.row)]) {
            std::optional<int> value = counts(e);
            if (!value) continue;
            if (count++ == 0)
                first = {{"order", v.order}, {"pattern", v.pattern}, {"row", v.row}, {"channel", e.channel + 1}};
            if (*value >= 0) values.insert(*value);
        }
    return {{"count", count}, {"first", first}, {"values", values}};
}

// ---- One finding per case -------------------------------------------------

using Counts = std::function<std::optional<int>(const s3m::Entry&)>;

// The entries with this command, each showing its info (or its number).
Counts withCommand(uint8_t number) {
    return [number](const s3m::Entry& e) -> std::optional<int> {
        if (e.command != number) return {};
        return e.info;
    };
}

Counts withSpecial(uint8_t sub) {
    return [sub](const s3m::Entry& e) -> std::optional<int> {
        if (e.command != commandSpecial || e.info >> 4 != sub) return {};
        return e.info;
    };
}

// Notes of an instrument, or on a channel; no value.
Counts notesOf(uint8_t instrument) {
    return [instrument](const s3m::Entry& e) -> std::optional<int> {
        if (!e.note || e.instrument != instrument) return {};
        return -1;
    };
}

Counts notesOn(uint8_t channel) {
    return [channel](const s3m::Entry& e) -> std::optional<int> {
        if (!e.note || e.channel != channel) return {};
        return -1;
    };
}

struct FindingCase {
    const char* name;
    std::function<void(s3m::ModuleBuilder&)> change;
    std::function<void(std::vector<uint8_t>&, const s3m::ModuleBuilder&)> patch;
    const char* kind;  // nullptr: nothing to report
    json fields;       // kind-specific fields: command, subject, ...
    Counts counts;     // the entries it counts, for the oracle
    json expected;     // or, for a finding about the whole module or rows, what it says
};

void PrintTo(const FindingCase& k, std::ostream* os) { *os << k.name; }

// The kind, as the report's table has it.
const render::FindingKind* kindNamed(const std::string& name) {
    for (const render::FindingKind& kind : render::findingKinds())
        if (kind.name == name) return &kind;
    return nullptr;
}

class Findings : public ::testing::TestWithParam<FindingCase> {};

// Two patterns in the order list, notes of sample 1 on channel 1 on rows 0
// and 32 of each; each case adds what it is about. The report gives that
// finding alone, counted along the pass, with the first place it plays and
// the values met.
TEST_P(Findings, EachCaseGivesItsFindingAlone) {
    const auto& k = GetParam();
    s3m::ModuleBuilder m;
    m.samples = {tone(), tone()};
    m.patterns.resize(2);
    for (auto& p : m.patterns) p.rows[0].push_back(noteOn(0)), p.rows[32].push_back(noteOn(0));
    m.orders = {0, 1, 0xFF};
    if (k.change) k.change(m);
    std::vector<uint8_t> bytes = m.build();
    if (k.patch) k.patch(bytes, m);

    json report = reportJson(bytes)["compatibility"];
    if (!k.kind) {
        EXPECT_EQ(report, json::array());
        return;
    }
    ASSERT_EQ(report.size(), 1u) << report.dump(2);
    json finding = report[0];
    EXPECT_EQ(finding["kind"], k.kind);
    const render::FindingKind* kind = kindNamed(k.kind);
    ASSERT_TRUE(kind) << k.kind << " is not in the report's table";
    const std::string text = finding["text"].get<std::string>();
    EXPECT_FALSE(text.empty());
    if (kind->advice) EXPECT_TRUE(text.ends_with(std::string("; ") + kind->advice)) << text;
    json expected = k.counts ? expectedFinding(m, k.counts) : k.expected;
    if (k.fields.is_object()) expected.update(k.fields);
    for (const auto& [field, value] : expected.items())
        EXPECT_EQ(finding[field], value) << field << " in " << finding.dump(2);
}

json at(int order, int pattern, int row, int channel) {
    return {{"order", order}, {"pattern", pattern}, {"row", row}, {"channel", channel}};
}

// Rows at speed 6 and tempo 125: 96 interrupts of 1491 timer counts.
constexpr double rowSeconds = 96 * 1491 / 1193182.0;

const std::vector<FindingCase> findingCases = {
    FindingCase{"Nothing", {}, {}, nullptr, {}, {}, {}},
    FindingCase{"TempoCommand",
                [](auto& m) {
                    m.patterns[0].rows[3].push_back(command(1, 'T', 0x90));
                    m.patterns[1].rows[9].push_back(command(1, 'T', 0x7D));
                },
                {}, "command", {{"command", "T"}}, withCommand(commandTempo), {}},
    FindingCase{"LetterWithoutAName",
                [](auto& m) { m.patterns[1].rows[4].push_back(command(2, 'G', 0x10)); },
                {}, "command", {{"command", "G"}}, withCommand(commandTonePortamento), {}},
    FindingCase{"SpecialPan",
                [](auto& m) {
                    m.patterns[0].rows[5].push_back(command(1, 'S', 0x83));
                    m.patterns[1].rows[5].push_back(command(1, 'S', 0x8C));
                },
                {}, "command", {{"command", "S8x"}}, withSpecial(0x8), {}},
    FindingCase{"SpecialPatternLoop", [](auto& m) { m.patterns[1].rows[20].push_back(command(1, 'S', 0xB2)); },
                {}, "command", {{"command", "SBx"}}, withSpecial(0xB), {}},
    FindingCase{"SpecialNoteCut", [](auto& m) { m.patterns[0].rows[32].push_back(command(1, 'S', 0xC3)); }, {},
                "command", {{"command", "SCx"}}, withSpecial(0xC), {}},
    FindingCase{"SpecialNoteDelay", [](auto& m) { m.patterns[0].rows[0].push_back(command(2, 'S', 0xD2)); }, {},
                "command", {{"command", "SDx"}}, withSpecial(0xD), {}},
    FindingCase{"SpecialPatternDelay", [](auto& m) { m.patterns[1].rows[63].push_back(command(4, 'S', 0xE4)); },
                {}, "command", {{"command", "SEx"}}, withSpecial(0xE), {}},
    FindingCase{"SpecialByItsLetter",
                [](auto& m) {
                    m.patterns[0].rows[1].push_back(command(1, 'S', 0x31));
                    m.patterns[0].rows[2].push_back(command(1, 'S', 0x30));
                },
                {}, "command", {{"command", "S3x"}}, withSpecial(0x3), {}},
    FindingCase{"NumbersPastZ",
                [](auto& m) {
                    m.patterns[0].rows[6].push_back({1, {}, 0, {}, 30, 0x11});
                    m.patterns[1].rows[6].push_back({1, {}, 0, {}, 200, 0x22});
                },
                {}, "command", {{"command", "#"}},
                [](const s3m::Entry& e) -> std::optional<int> {
                    if (!e.command || *e.command < commandCount) return {};
                    return *e.command;
                },
                {}},
    FindingCase{"SpeedCommandAsTempo", [](auto& m) { m.patterns[1].rows[5].push_back(command(0, 'A', 0x40)); }, {},
                "speed-as-tempo", {{"command", "A"}}, withCommand(commandSpeed), {}},
    FindingCase{"SpeedZero", [](auto& m) { m.patterns[1].rows[50].push_back(command(3, 'A', 0x00)); }, {},
                "speed-zero", {{"command", "A"}}, withCommand(commandSpeed), {}},
    // C10 goes to row 16 here; C05 reads the same both ways.
    FindingCase{"BreakRowReadTwoWays",
                [](auto& m) {
                    m.patterns[0].rows[20].push_back(command(2, 'C', 0x10));
                    m.patterns[1].rows[40].push_back(command(2, 'C', 0x05));
                },
                {}, "break-row", {{"command", "C"}},
                [](const s3m::Entry& e) -> std::optional<int> {
                    if (e.command != commandPatternBreak || e.info < 0x10) return {};
                    return e.info;
                },
                {}},
    FindingCase{"VolumeAbove64",
                [](auto& m) {
                    m.patterns[0].rows[32][0].volume = 80;
                    m.patterns[1].rows[0][0].volume = 64;
                    m.patterns[1].rows[10].push_back({5, {}, 0, 65});
                },
                {}, "volume-above-64", {},
                [](const s3m::Entry& e) -> std::optional<int> {
                    if (!e.volume || *e.volume <= 64) return {};
                    return *e.volume;
                },
                {}},
    FindingCase{"SampleVolumeAbove64", [](auto& m) { m.samples[0].volume = 80; }, {}, "sample-volume-above-64",
                {{"subject", {{"sample", 1}}}, {"values", {80}}}, notesOf(1), {}},
    FindingCase{"ChannelWithoutVoice",
                [](auto& m) {
                    m.channels[15] = 9;
                    m.patterns[0].rows[7].push_back(noteOn(15));
                    m.patterns[1].rows[7].push_back(noteOn(15));
                },
                {}, "channel-without-voice", {{"subject", {{"channel", 16}}}}, notesOn(15), {}},
    FindingCase{"AdlibChannel",
                [](auto& m) {
                    m.channels[9] = 20;
                    m.patterns[1].rows[2].push_back(noteOn(9));
                },
                {}, "adlib-channel", {{"subject", {{"channel", 10}}}}, notesOn(9), {}},
    FindingCase{"SixteenBitSample", {}, [](auto& b, const auto& m) { setFlags(b, m, 0, 0x05); }, "sample-format",
                {{"subject", {{"sample", 1}}}}, notesOf(1), {}},
    FindingCase{"StereoSample", [](auto& m) { m.patterns[1].rows[40].push_back(noteOn(3, 2)); },
                [](auto& b, const auto& m) { setFlags(b, m, 1, 0x03); }, "sample-format",
                {{"subject", {{"sample", 2}}}}, notesOf(2), {}},
    FindingCase{"LoopEndWithoutLoopFlag", {}, [](auto& b, const auto& m) { setFlags(b, m, 0, 0x00); },
                "loop-without-flag", {{"subject", {{"sample", 1}}}}, notesOf(1), {}},
    FindingCase{"AdlibInstrument",
                [](auto& m) {
                    m.samples[1].type = 2;
                    m.patterns[0].rows[12].push_back(noteOn(2, 2));
                },
                {}, "adlib-instrument", {{"subject", {{"sample", 2}}}}, notesOf(2), {}},
    FindingCase{"RateBeyondSixteenBits", [](auto& m) { m.samples[0].c2spd = 0x1AC44; }, {}, "sample-fields-cut",
                {{"subject", {{"sample", 1}}}}, notesOf(1), {}},
    FindingCase{"MonoFlag", [](auto& m) { m.stereo = false; }, {}, "mono", {}, {},
                {{"count", 1}, {"first", nullptr}, {"values", {0x30}}}},
    // Channel 1 (left) at 7 differs; channel 2 (right) at 12 and
    // channel 3 without a pan of its own do not.
    FindingCase{"StoredPanTable",
                [](auto& m) {
                    m.panTable.emplace();
                    m.panTable->fill(0);
                    (*m.panTable)[0] = 0x20 | 7;
                    (*m.panTable)[1] = 0x20 | 12;
                    (*m.panTable)[2] = 0x05;
                },
                {}, "pan-table", {}, {}, {{"count", 1}, {"first", nullptr}, {"values", {7}}}},
    FindingCase{"HeaderTempoBelowThree", [](auto& m) { m.tempo = 2; }, {}, "header-tempo", {}, {},
                {{"count", 1}, {"first", nullptr}, {"values", {2}}}},
    // Three more patterns full of entries: about 36 KB of pattern data.
    FindingCase{"PatternBlockBeyond0x7F00",
                [](auto& m) {
                    m.patterns.resize(5);
                    for (std::size_t p = 2; p < 5; ++p)
                        for (auto& row : m.patterns[p].rows)
                            for (uint8_t c = 1; c < 32; ++c) row.push_back({c, s3m::noteByte(4, 0), 1, 32, 4, 1});
                },
                {}, "pattern-block", {}, {}, {{"count", 1}, {"first", nullptr}}},
    FindingCase{"MoreOrdersThanThePlayerHolds", [](auto& m) { m.orders.resize(257, 0xFF); }, {}, "table-limits",
                {}, {}, {{"count", 1}, {"first", nullptr}}},
    // 100 bytes short of the second sample's end.
    FindingCase{"FileCutShort", {}, [](auto& b, const auto&) { b.resize(b.size() - 100); }, "file-cut", {}, {},
                {{"count", 1}, {"first", nullptr}, {"values", json::array()}}},
    // No end marker: the player's 256 orders play, 254 of them past the
    // stored two, each pattern 0: 64 rows.
    FindingCase{"OrderListWithoutEndMarker", [](auto& m) { m.orders = {0, 1}; }, {}, "orders-past-count", {}, {},
                {{"count", 254},
                 {"first", at(2, 0, 0, 0)},
                 {"addedSeconds", std::round(254 * 64 * rowSeconds * 1000) / 1000}}},
    // With no order stored, all 256 play, from the first.
    FindingCase{"NoOrderStored", [](auto& m) { m.orders = {}; }, {}, "orders-past-count", {}, {},
                {{"count", 256},
                 {"first", at(0, 0, 0, 0)},
                 {"addedSeconds", std::round(256 * 64 * rowSeconds * 1000) / 1000}}},
    // The length word leaves out the zero byte that closes row 63, even
    // counted without the word itself.
    FindingCase{"RowPastThePatternsLength",
                [](auto& m) {
                    std::vector<uint8_t> raw = s3m::Pattern{}.packed();
                    raw[0] = uint8_t(raw.size() - 3);
                    raw[1] = 0;
                    m.patterns[1].raw = raw;
                },
                {}, "row-past-pattern", {}, {}, {{"count", 1}, {"first", at(1, 1, 63, 0)}, {"values", {1}}}},
};

INSTANTIATE_TEST_SUITE_P(Report, Findings, ::testing::ValuesIn(findingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each kind of the report's table has its case above.
TEST(Report, EveryKindHasItsCase) {
    for (const render::FindingKind& kind : render::findingKinds())
        EXPECT_TRUE(std::any_of(findingCases.begin(), findingCases.end(),
                                [&](const FindingCase& k) { return k.kind && k.kind == std::string(kind.name); }))
            << kind.name;
}

// ---- Order, timing, the order list ----------------------------------------

// Pattern 0 stores rows 0 to 4 within its length; row 5 and what follows it
// lie past that end, among them a command number past Z and a second T.
// The module-wide finding comes first, then T (row 0), then the open row,
// then what its bytes play, each marked as read past the pattern's end.
TEST(Report, CausesComeBeforeTheirEffects) {
    s3m::ModuleBuilder m;
    m.samples = {tone()};
    m.stereo = false;
    std::vector<uint8_t> raw = {0, 0, 0x80 | 1, commandTempo, 0x90, 0, 0, 0, 0, 0};
    uint8_t stored = uint8_t(raw.size() - 2);
    for (uint8_t b : {uint8_t(0x80 | 2), uint8_t(154), uint8_t(0x01), uint8_t(0)}) raw.push_back(b);  // row 5
    raw.push_back(0x80 | 3), raw.push_back(commandTempo), raw.push_back(0x20), raw.push_back(0);  // row 6
    while (raw.size() < 80) raw.push_back(0);
    raw[0] = stored;
    s3m::Pattern p;
    p.raw = raw;
    m.patterns = {p};
    m.orders = {0, 0xFF};

    json report = reportJson(m.build())["compatibility"];
    std::vector<std::string> kinds;
    for (const auto& f : report) kinds.push_back(f["kind"].get<std::string>() + " " + f["command"].dump());
    EXPECT_EQ(kinds, (std::vector<std::string>{"mono null", "command \"T\"", "row-past-pattern null",
                                               "command \"#\""}));
    ASSERT_EQ(report.size(), 4u);
    EXPECT_EQ(report[1]["count"], 2);
    EXPECT_EQ(report[1]["pastPatternEnd"], 1);
    EXPECT_EQ(report[2]["first"], at(0, 0, 5, 0));
    EXPECT_EQ(report[3]["pastPatternEnd"], 1);
    EXPECT_EQ(report[3]["first"], at(0, 0, 5, 3));
    EXPECT_NE(report[3]["text"].get<std::string>().find("read from bytes past a pattern's end"), std::string::npos);
}

// T and SEx change the tracker's timing, not this player's: the pass here
// at the header's tempo, there at T's tempo with the delayed row longer.
// A03 sets the speed in both.
TEST(Report, TimingFindingsGiveThePassAsTheTrackerWouldTimeIt) {
    s3m::ModuleBuilder m;
    m.samples = {tone()};
    s3m::Pattern p;
    p.rows[0] = {command(0, 'T', 0x90)};
    p.rows[10] = {command(1, 'S', 0xE2)};
    p.rows[20] = {command(0, 'A', 0x03)};
    p.rows[30] = {command(2, 'S', 0xB0)};
    p.rows[33] = {command(2, 'S', 0xB2)};
    m.patterns = {p};
    m.orders = {0, 0xFF};

    // The pass ends on the tick that would begin row 0 again: the first
    // tick is the start's second interrupt. The tracker plays rows 30 to 33
    // twice more.
    const double here = ((20 * 6 + 44 * 3) * 16 + 2) * 1491 / 1193182.0;
    const double tracker = ((20 + 2) * 6 + 44 * 3 + 2 * 4 * 3) * 2.5 / 0x90;
    json report = reportJson(m.build())["compatibility"];
    ASSERT_EQ(report.size(), 3u) << report.dump(2);
    for (const auto& f : report) {
        EXPECT_NEAR(f["passSeconds"]["here"].get<double>(), here, 0.0006) << f["command"];
        EXPECT_NEAR(f["passSeconds"]["tracker"].get<double>(), tracker, 0.002) << f["command"];
    }
}

// ---- The JSON ---------------------------------------------------------------

std::string typeOf(const json& v) {
    return v.is_null() ? "null" : v.is_boolean() ? "boolean" : v.is_number() ? "number" : v.is_string() ? "string"
                                : v.is_array() ? "array" : "object";
}

// Every field with its types, by path: an array's elements under "[]".
using Shape = std::map<std::string, std::set<std::string>>;

void collectShape(const json& v, const std::string& path, Shape& shape) {
    shape[path].insert(typeOf(v));
    if (v.is_object())
        for (const auto& [key, item] : v.items()) collectShape(item, path + "/" + key, shape);
    if (v.is_array())
        for (const auto& item : v) collectShape(item, path + "/[]", shape);
}

// Where both have a value, the same types; every field that one has, the
// other has too, unless it holds null there (a field without a value in
// that module) or an empty array. Returns what differs.
std::vector<std::string> shapeDifferences(const json& a, const json& b) {
    Shape shapes[2];
    collectShape(a, "", shapes[0]);
    collectShape(b, "", shapes[1]);
    auto valued = [](std::set<std::string> types) {
        types.erase("null");
        return types;
    };
    std::vector<std::string> differences;
    for (int side = 0; side < 2; ++side) {
        const Shape &one = shapes[side], &other = shapes[1 - side];
        for (const auto& [path, types] : one) {
            auto there = other.find(path);
            if (there == other.end()) {
                std::string parent = path.substr(0, path.rfind('/'));
                auto up = other.find(parent);
                if (up != other.end() && up->second.count("object")) differences.push_back(path + " missing");
            } else if (!valued(types).empty() && !valued(there->second).empty() &&
                       valued(types) != valued(there->second)) {
                differences.push_back(path + " of another type");
            }
        }
    }
    return differences;
}

s3m::ModuleBuilder richModule() {
    s3m::ModuleBuilder m;
    m.samples = {tone(), tone(false), tone()};
    m.samples[2].type = 0;
    m.patterns.resize(2);
    m.patterns[0].rows[0] = {noteOn(0), command(1, 'T', 0x90), command(2, 'S', 0x83)};
    m.patterns[1].rows[3] = {noteOn(1, 2), command(0, 'A', 0x40)};
    m.orders = {0, 0xFE, 1, 0xFF};
    m.stereo = false;
    return m;
}

// The documented fields, each with its type. A file name that is not UTF-8
// keeps the JSON valid.
TEST(InfoJson, HoldsTheDocumentedFields) {
    json j = reportJson(richModule().build(), "\xFF.s3m");
    EXPECT_EQ(j["file"]["name"], "\uFFFD.s3m");
    struct Field {
        const char* pointer;
        const char* type;
    };
    for (const auto& [pointer, type] : {
             Field{"/schema", "number"}, Field{"/file/name", "string"}, Field{"/file/bytes", "number"},
             Field{"/title", "string"}, Field{"/format", "string"}, Field{"/tracker/name", "string"},
             Field{"/tracker/version", "string"}, Field{"/tracker/word", "number"}, Field{"/sampleFormat", "string"},
             Field{"/stereo", "boolean"}, Field{"/speed", "number"}, Field{"/tempo", "number"},
             Field{"/orders/count", "number"}, Field{"/orders/stored", "array"}, Field{"/orders/markers", "number"},
             Field{"/orders/played/0/order", "number"}, Field{"/orders/played/0/pattern", "number"},
             Field{"/orders/playedCount", "number"}, Field{"/patterns/count", "number"},
             Field{"/patterns/blockBytes", "number"}, Field{"/instruments/count", "number"},
             Field{"/instruments/samples", "number"}, Field{"/samples/0/slot", "number"},
             Field{"/samples/0/name", "string"}, Field{"/samples/0/length", "number"},
             Field{"/samples/0/loopBegin", "number"}, Field{"/samples/0/loopEnd", "number"},
             Field{"/samples/0/loops", "boolean"}, Field{"/samples/0/loopFlag", "boolean"},
             Field{"/samples/0/c2spd", "number"}, Field{"/samples/0/volume", "number"},
             Field{"/samples/0/sixteenBit", "boolean"}, Field{"/samples/0/stereo", "boolean"},
             Field{"/channels/enabled", "number"}, Field{"/channels/heard", "number"},
             Field{"/channels/playingNotes", "number"}, Field{"/file/cut", "null"},
             Field{"/compatibility/0/advice", "string"},
             Field{"/length/seconds", "number"}, Field{"/length/clock", "string"}, Field{"/length/rows", "number"},
             Field{"/length/end", "string"}, Field{"/sampleNames", "array"},
             Field{"/compatibility/0/kind", "string"}, Field{"/compatibility/0/count", "number"},
             Field{"/compatibility/0/pastPatternEnd", "number"}, Field{"/compatibility/0/values", "array"},
             Field{"/compatibility/0/text", "string"}, Field{"/compatibility/1/first/channel", "number"},
             Field{"/compatibility/1/passSeconds/tracker", "number"}}) {
        ASSERT_TRUE(j.contains(json::json_pointer(pointer))) << pointer;
        EXPECT_EQ(typeOf(j.at(json::json_pointer(pointer))), type) << pointer;
    }
    EXPECT_EQ(j["schema"], render::infoJsonSchema);
    EXPECT_EQ(j["tracker"]["version"], "3.20");
    EXPECT_EQ(j["tracker"]["word"], 0x1320);
    EXPECT_EQ(j["orders"]["stored"], json({0, 0xFE, 1, 0xFF}));
    EXPECT_EQ(j["orders"]["played"], json::parse(R"([{"order":0,"pattern":0},{"order":2,"pattern":1}])"));
    EXPECT_EQ(j["samples"].size(), 2u);  // slot 3 holds no sample
    EXPECT_EQ(j["samples"][1]["slot"], 2);
    EXPECT_EQ(j["samples"][1]["loops"], false);
    EXPECT_EQ(j["sampleNames"].size(), 3u);
}

// A module with other findings, samples and orders has the same fields of
// the same types: only values and the lengths of arrays differ.
TEST(InfoJson, EveryModuleGivesTheSameShape) {
    s3m::ModuleBuilder plain;
    plain.samples = {tone()};
    plain.patterns.resize(1);
    plain.patterns[0].rows[0] = {noteOn(0)};
    plain.patterns[0].rows[1] = {{0, {}, 0, 90}};
    plain.orders = {0, 0xFF};
    EXPECT_EQ(shapeDifferences(reportJson(plain.build()), reportJson(richModule().build())),
              std::vector<std::string>{});
}

// ---- Modules that once crashed the analysis or made it slow --------------

// ---- A file cut short -------------------------------------------------------

// Where the file ends, from the module's layout, and what the loader plays as
// nothing: the figures in --json's file.cut, the wording in the first
// finding.
TEST(Report, ACutFileSaysWhereItEndsAndWhatPlaysAsNothing) {
    s3m::ModuleBuilder m;
    m.samples = {tone(), tone()};
    m.patterns.resize(3);
    for (auto& p : m.patterns) p.rows[0] = {noteOn(0), noteOn(1, 2)};
    m.orders = {0, 1, 2, 0xFF};
    const auto l = m.layout();
    const uint32_t patternPointers = 0x60 + 4 + 2 * 2;
    struct Case {
        const char* name;
        uint32_t cut;
        json says;  // file.cut
    };
    auto cutOf = [](const char* part, json number, bool inside, int samples, int silent, int patterns,
                    int instruments) {
        return json{{"part", part},           {"number", number},          {"inside", inside},
                    {"samplesCut", samples},  {"silentBytes", silent},     {"patternsPastEnd", patterns},
                    {"instrumentsPastEnd", instruments}};
    };
    const Case cases[] = {
        {"InTheLastSample", l.sampleOffsets[1] + 500, cutOf("sample", 2, true, 1, 1500, 0, 0)},
        {"WhereTheSamplesBegin", l.sampleOffsets[0], cutOf("sample", 1, false, 2, 4000, 0, 0)},
        {"InAPattern", l.patternOffsets[1] + 10, cutOf("pattern", 1, true, 2, 4000, 1, 0)},
        // Instrument 2's type is in the file, its length not: no sample.
        {"InAnInstrumentHeader", l.instrumentHeaderOffsets[1] + 5, cutOf("instrument", 2, true, 1, 2000, 3, 0)},
        // Pattern 1's pointer is cut in two, pattern 2's missing.
        {"InThePatternPointers", patternPointers + 3, cutOf("patternPointers", nullptr, true, 0, 0, 3, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = m.build();
        bytes.resize(c.cut);
        json j = reportJson(bytes);
        EXPECT_EQ(j["file"]["cut"], c.says);
        ASSERT_FALSE(j["compatibility"].empty());
        EXPECT_EQ(j["compatibility"][0]["kind"], "file-cut");
    }
    auto bytes = m.build();
    bytes.resize(l.sampleOffsets[1] + 500);
    char text[200];
    std::snprintf(text, sizeof text,
                  "the file ends at byte %s, inside sample 2's data: 1 sample cut, 1,500 bytes played as silence; "
                  "get the whole file again",
                  (std::to_string((l.sampleOffsets[1] + 500) / 1000) + "," +
                   std::to_string((l.sampleOffsets[1] + 500) % 1000 + 1000).substr(1))
                      .c_str());
    EXPECT_EQ(reportJson(bytes)["compatibility"][0]["text"], text);
    EXPECT_EQ(reportJson(m.build())["file"]["cut"], nullptr);
}

// ---- The summary --------------------------------------------------------------

// 16 channels enabled, of which 15 have a voice; four of those name an
// instrument (one without a note), and the 16th plays notes no voice sounds.
TEST(InfoJson, ChannelsSayWhatTheyCount) {
    s3m::ModuleBuilder m;
    m.samples = {tone()};
    for (uint8_t c = 0; c < 16; ++c) m.channels[c] = c;
    m.patterns.resize(1);
    m.patterns[0].rows[0] = {noteOn(0), noteOn(1), noteOn(2), {3, s3m::noNote, 1}, noteOn(15)};
    m.orders = {0, 0xFF};
    Analysis a = analyse(m.build());
    EXPECT_NE(render::infoText(a.module, a.scan, a.findings).find("channels: 16 enabled, 15 with a voice, 4 playing notes\n"),
              std::string::npos);
    json channels = reportJson(m.build())["channels"];
    EXPECT_EQ(channels, json({{"enabled", 16}, {"heard", 15}, {"playingNotes", 4}}));
}

// A module whose slots name nothing says so under its heading, rather than
// leaving the heading standing alone.
TEST(InfoText, SampleNamesWithoutAnySay) {
    s3m::ModuleBuilder m;
    m.samples = {tone()};
    m.patterns.resize(1);
    m.orders = {0, 0xFF};
    Analysis a = analyse(m.build());
    EXPECT_NE(render::infoText(a.module, a.scan, a.findings).find("sample names: none\ncompatibility:"),
              std::string::npos);
}

// Counts as a person reads them: "2 stored entries", "1 stored entry".
TEST(Report, CountsAreWordedInTheirNumber) {
    for (const auto& [orders, says] : {std::pair{std::vector<uint8_t>{0, 0}, "its 2 stored entries:"},
                                       std::pair{std::vector<uint8_t>{0}, "its 1 stored entry:"}}) {
        s3m::ModuleBuilder m;
        m.samples = {tone()};
        m.patterns.resize(1);
        m.orders = orders;
        json report = reportJson(m.build())["compatibility"];
        ASSERT_EQ(report.size(), 1u);
        EXPECT_NE(report[0]["text"].get<std::string>().find(says), std::string::npos) << report[0]["text"];
    }
}

// A break to row 65 of a one-pattern module: the player reads on past the
// pattern's 64 rows.
TEST(Report, BreakPastThePatternsRowsIsReadAsThePlayerReadsIt) {
    s3m::ModuleBuilder m;
    m.samples = {tone()};
    m.patterns.resize(1);
    m.patterns[0].rows[0] = {noteOn(0)};
    m.patterns[0].rows[1] = {command(0, 'C', 0x41)};
    m.orders = {0, 0xFF};
    Analysis a = analyse(m.build());
    ASSERT_FALSE(a.scan.rows.empty());
    EXPECT_EQ(a.scan.rows[2].row, 65);
    auto breaks =
        std::find_if(a.findings.begin(), a.findings.end(), [](const auto& f) { return f.kind == "break-row"; });
    ASSERT_NE(breaks, a.findings.end());
    EXPECT_EQ(breaks->values, std::vector<int>{0x41});
    EXPECT_NE(breaks->text.find("row 65"), std::string::npos) << breaks->text;
}

// 65,535 pattern pointers that all point at one full pattern: only the
// patterns the order list plays are read, so the report is what one
// pattern gives.
TEST(Report, PatternPointersBeyondThePlayedOnesAreNotRead) {
    s3m::ModuleBuilder m;
    m.samples = {tone()};
    m.patterns.resize(1);
    for (auto& row : m.patterns[0].rows)
        for (uint8_t c = 0; c < 8; ++c) row.push_back({c, s3m::noteByte(4, 0), 1, 32, commandTempo, 0x80});
    m.orders = {0, 0xFF};
    // Built: the header, two orders, the instrument's pointer at 0x62, the
    // pattern's at 0x64, and from 0x70 the instrument, the pattern and the
    // sample. The file holds 65,535 pattern pointers there instead, each at
    // the pattern, with all that follows moved behind them.
    const std::vector<uint8_t> built = m.build();
    auto word = [&](std::size_t at) { return uint16_t(built[at] | built[at + 1] << 8); };
    auto put = [](std::vector<uint8_t>& b, std::size_t at, unsigned v) {
        b[at] = uint8_t(v);
        b[at + 1] = uint8_t(v >> 8);
    };
    constexpr unsigned pointers = 65535, rest = 0x70;
    const unsigned moved = ((0x64 + 2 * pointers + 15) & ~15u) - rest, paragraphs = moved / 16;
    std::vector<uint8_t> file(built.begin(), built.begin() + rest);
    file.resize(rest + moved);
    put(file, 0x24, pointers);
    put(file, 0x62, word(0x62) + paragraphs);
    for (unsigned i = 0; i < pointers; ++i) put(file, 0x64 + 2 * i, word(0x64) + paragraphs);
    file.insert(file.end(), built.begin() + rest, built.end());
    const std::size_t instrument = std::size_t(word(0x62) + paragraphs) * 16;
    put(file, instrument + 0x0E, word(std::size_t(word(0x62)) * 16 + 0x0E) + paragraphs);  // the sample's data

    json j = reportJson(file);
    EXPECT_EQ(j["patterns"]["count"], 65535);
    EXPECT_EQ(j["length"]["rows"], 64);
    ASSERT_EQ(j["compatibility"].size(), 2u) << j["compatibility"].dump(2);
    EXPECT_EQ(j["compatibility"][0]["kind"], "table-limits");
    EXPECT_EQ(j["compatibility"][1]["command"], "T");
    EXPECT_EQ(j["compatibility"][1]["count"], 64 * 8);
}

// ---- The plan of stems ---------------------------------------------------------

// A scan told which channels a plan of stems needs named stops once they
// are, and the plan is the one of the whole first pass. Channel 1 names
// sample 1 at once, channel 2 sample 2 only in the second pattern, channel 3
// never (it has notes without an instrument), so asking for it too scans
// the whole pass.
TEST(StemPlan, AScanThatStopsOnceTheChannelsAreNamedPlansTheSameStems) {
    s3m::ModuleBuilder m;
    m.samples = {tone(), tone()};
    m.patterns.resize(3);
    for (auto& p : m.patterns) p.rows[0].push_back(noteOn(0)), p.rows[8].push_back(noteOn(2, 0));
    m.patterns[1].rows[40].push_back(noteOn(1, 2));
    m.orders = {0, 1, 2, 0xFF};
    const std::vector<uint8_t> bytes = m.build();
    const render::ModuleInfo info = render::readModuleInfo(bytes);

    render::ScanRequest whole;
    whole.keepRows = true;
    render::SongScan full;
    ASSERT_TRUE(render::scanSong(host::sourceOf(bytes), whole, &full));
    ASSERT_EQ(full.rows.size(), 3u * 64);

    struct Case {
        uint32_t asked;
        std::size_t rowsKept;  // the scan's stop: row 40 of the second pattern, or the pass's end
        std::vector<std::string> stems;
    };
    for (const Case& c : {Case{0b011, 64 + 41, {"01-i01.wav", "02-i02.wav"}},
                          Case{0b001, 1, {"01-i01.wav"}},
                          Case{0b111, 3 * 64, {"01-i01.wav", "02-i02.wav"}}}) {
        SCOPED_TRACE(c.asked);
        render::ScanRequest request = whole;
        request.untilNamed = c.asked;
        render::SongScan part;
        ASSERT_TRUE(render::scanSong(host::sourceOf(bytes), request, &part));
        EXPECT_EQ(part.rows.size(), c.rowsKept);
        std::vector<std::string> names, wholeNames;
        for (const render::Stem& stem : render::planStems(info, part, c.asked, "", ".wav")) names.push_back(stem.path);
        for (const render::Stem& stem : render::planStems(info, full, c.asked, "", ".wav"))
            wholeNames.push_back(stem.path);
        EXPECT_EQ(names, c.stems);
        EXPECT_EQ(names, wholeNames);
    }
}

// ---- The analysis fuzzer's seeds and findings -------------------------------

// The seeds' JSON parses and is the same for the same module.
TEST(AnalysisRun, SeedsGiveJsonThatParsesAndRepeats) {
    auto seeds = fuzz::moduleSeeds(test::realModules());
    ASSERT_GE(seeds.size(), 4u);
    for (const auto& [name, bytes] : seeds) {
        SCOPED_TRACE(name);
        std::string first = fuzz::analysisJson(bytes.data(), bytes.size());
        EXPECT_TRUE(json::accept(first));
        EXPECT_EQ(first, fuzz::analysisJson(bytes.data(), bytes.size()));
    }
}

TEST(AnalysisRun, FuzzerFindingsRunClean) {
    for (const auto& [name, bytes] : test::fuzzerFindings("analysis")) {
        SCOPED_TRACE(name);
        fuzz::runAnalysis(bytes.data(), bytes.size());
    }
}

}  // namespace
