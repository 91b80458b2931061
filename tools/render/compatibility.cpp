/*
 * Finds where a module plays differently here than in the tracker, and words each difference as a
 * finding with its count, first place and advice. One table of rules drives it: each rule has a
 * check, on the module, a row or an entry, and a wording. The pass's rows are walked once, in
 * playing order, to gather the cases of the row and entry rules into tallies by key, while a
 * second clock times the same rows as the tracker would. Only then are the findings worded,
 * because some wordings need that clock's total. The report sorts them last, the module's own
 * findings ahead of those with a place in the song.
 */
#include "tools/render/compatibility.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

#include "launcher/layout.h"
#include "loader/s3m_format.h"
#include "player/player_data.h"
#include "sequencer/command_list.h"
#include "tools/common/clock.h"
#include "tools/render/command_advice.h"
#include "tools/render/packed_row.h"
#include "tools/render/pattern_ends.h"
#include "tools/render/tracker_clock.h"

namespace render {

namespace {

constexpr uint8_t adlibChannelsEnd = 32;  // settings 16..31: the AdLib's channels
// What the launcher's 64 KB block holds behind the pattern buffer's start.
constexpr uint32_t patternBufferRoom = uint32_t(launcherBlockParagraphs - patternBufferParagraphs) * 16;
constexpr uint8_t loudestVolume = 64;  // the row reader bounds volumes to it
constexpr uint8_t leftPan = 3, rightPan = 12;  // where playerStart places a channel by its side
constexpr uint8_t panGiven = 0x20;             // in a stored pan byte: the low nibble is the pan
// The command findings' keys: a command's number; S's sub-command past the
// command numbers; numbers past Z, which name no command, as one finding
// whose values are the numbers.
constexpr int specialKey = 0x100;
// Lies above the last sub-command key, 0x10F, so the three ranges of keys never meet. A map in key
// order therefore gives letters first, then S's sub-commands, then this one.
constexpr int unnamedKey = 0x200;

// The mask keeps the text at two digits: 0x0A gives "0A", and of a wider value only the low byte
// shows.
std::string hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

// Under a minute the clock's whole seconds would hide the difference.
std::string lengthText(double seconds) {
    if (seconds >= 60) return tools::minutesAndSeconds(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

// Channel 0 stands for a whole row and is left out of the text; channels of entries count from 1.
std::string place(const SongPlace& p) {
    return "order " + std::to_string(p.order) + " (pattern " + std::to_string(p.pattern) + "), row " +
           std::to_string(p.row) + (p.channel ? ", channel " + std::to_string(p.channel) : "");
}

// Counts cases, keeps the first and the values met.
struct Tally {
    // pastEnd counts those of the cases that were read from bytes past a pattern's end, so it is
    // at most count.
    unsigned count = 0, pastEnd = 0;
    std::size_t sequence = 0;  // the first case's row in the pass
    std::optional<SongPlace> first;
    // A set, so a value met many times is listed once and the list comes out ascending.
    std::set<int> values;
    void add(std::size_t at, const SongPlace& p, bool pastPatternEnd, std::optional<int> value = {}) {
        // Only the first call sets the place, so cases must be added in the order of the pass for
        // it to be the earliest.
        if (count++ == 0) {
            first = p;
            sequence = at;
        }
        pastEnd += pastPatternEnd;
        if (value) values.insert(*value);
    }
};

// whatMany is for plurals that do not just take an s, such as "stored entries".
std::string times(unsigned n, const char* what, const char* whatMany = nullptr) {
    if (n == 1) return "1 " + std::string(what);
    return std::to_string(n) + " " + (whatMany ? std::string(whatMany) : what + std::string("s"));
}

// "12 times, first at ..., 3 of them read from bytes past a pattern's end"
std::string cases(const Tally& t, const char* what) {
    // Needs a tally of at least one case: with none, pastEnd would equal count and the text would
    // say "all".
    std::string s = times(t.count, what);
    if (t.first) s += ", first at " + place(*t.first);
    if (t.pastEnd == t.count)
        s += ", all read from bytes past a pattern's end";
    else if (t.pastEnd)
        s += ", " + std::to_string(t.pastEnd) + " of them read from bytes past a pattern's end";
    return s;
}

// The values as a person reads them, up to eight.
template <typename Format>
std::string valueList(const std::set<int>& values, Format format) {
    constexpr std::size_t shown = 8;
    std::string s;
    std::size_t n = 0;
    for (int v : values) {
        // Reached only when a ninth value exists: ten values give eight and then " and 2 more",
        // while exactly eight end without the phrase.
        if (n == shown) return s + " and " + std::to_string(values.size() - shown) + " more";
        s += (n++ ? ", " : "") + format(v);
    }
    return s;
}

std::string sampleLabel(const SampleInfo& s) {
    return "sample " + std::to_string(s.slot) + (s.name.empty() ? "" : " \"" + s.name + "\"");
}

// The high nibble is the octave and the low one the semitone: 0x4A is 4 * 12 + 10 = 58. The first
// test drops the note cut and the bytes above it before the number is compared with the player's
// range.
bool isNote(uint8_t noteByte) { return noteByte < s3mNoteCut && (noteByte >> 4) * 12 + (noteByte & 0x0F) < noteCount; }

// ---- What the checks see ----------------------------------------------------

// A case a check found: what its finding is keyed by (a command, a channel,
// a sample; 0 where the kind makes one finding) and the value it met.
struct Case {
    // Cases of one rule with the same key are counted in one tally and make one finding; a
    // different key starts another.
    int key = 0;
    std::optional<int> value;
};

// A row of the pass as the player read it.
struct RowScene {
    // The scene holds references to the walk's locals, so a check must not keep them after it
    // returns.
    const ModuleInfo& module;
    const PlayedRow& at;
    const PackedRow& row;
    const PatternBytes& bytes;
};

// An entry of a row, on a channel the player plays or steps over.
struct EntryScene {
    const ModuleInfo& module;
    const SongScan& scan;
    const Cell& cell;
    uint8_t setting;  // the channel's
    bool note;        // a note the player starts
    int instrument;   // the last one the channel named, this entry's included (0: none)
    int loaded;       // instruments in the player's table

    bool played() const { return setting < s3mFirstUnplayedChannel; }
    // Instrument numbers count from 1, and 0 means none. The upper bound also keeps the index
    // number - 1 inside the module's instruments.
    bool inTable(int number) const { return number >= 1 && number <= loaded; }
    // The sample of the note this entry starts, if any, in the table.
    const SampleInfo* notedSample() const {
        // Uses the remembered instrument, so a note without an instrument number of its own is
        // still counted against the sample it plays.
        if (!played() || !note || !inTable(instrument)) return nullptr;
        return &module.instruments[std::size_t(instrument - 1)];
    }
    std::optional<uint8_t> command() const {
        // Entries on channels that are not played report no command, so the command rules pass
        // over them without a test of their own.
        if (!played() || !cell.command || *cell.command == commandNone) return {};
        return cell.command;
    }
    uint8_t info() const { return cell.info.value_or(0); }
};

// What the pass gave beside the cases.
struct PassFacts {
    // Set once the whole pass has been walked; it is 0 until then.
    double trackerSeconds = 0;
};

// What a wording has at hand: the module, the pass, the finding's key and
// cases, and the finding, whose fields beyond the text it may fill.
struct Wording {
    const ModuleInfo& module;
    const SongScan& scan;
    const PassFacts& pass;
    PatternEnds& patternEnds;
    int key;
    const Tally& tally;
    // The wording may set the count, values, command, advice and seconds here. What it leaves
    // empty is filled from the tally or the rule.
    Finding& finding;

    // Only for rules about a sample, whose key is an instrument number already checked against the
    // table. A key of 0 would index before the first instrument.
    const SampleInfo& sample() const { return module.instruments[std::size_t(key - 1)]; }
};

using ModuleCheck = std::optional<Tally> (*)(const ModuleInfo&, const SongScan&);
using RowCheck = std::optional<Case> (*)(const RowScene&);
using EntryCheck = std::optional<Case> (*)(const EntryScene&);
using Word = std::string (*)(const Wording&);

// Says how to read the finding's key: as a channel number or as an instrument number, both from 1.
// With none, the key is not given out as a subject.
enum class Subject { none, channel, sample };

// A kind of finding: its name and what it counts; how it is found, by one
// of the three checks (the whole module; a row of the pass; an entry of a
// row); what its finding is about; how it is worded, and what to do.
struct Rule {
    // Its advice is null where the wording supplies the advice itself or where there is none to
    // give.
    FindingKind kind;
    // A rule sets one of the three checks. Whether this one is set also decides the sorting: its
    // findings have no place in the song and come first.
    ModuleCheck onModule = nullptr;
    RowCheck onRow = nullptr;
    EntryCheck onEntry = nullptr;
    Word word = nullptr;
    Subject subject = Subject::none;
    const char* command = "";  // the command it is about, where one is
};

// For the findings that change the song's timing: the pass here and as the
// tracker would time it.
std::string timing(const Wording& w) {
    // Both lengths are of the whole pass, not of one command's share, so all findings that call
    // this show the same pair.
    const double here = double(w.scan.firstPassFrames()) / w.scan.frameRate;
    w.finding.passSeconds = {here, w.pass.trackerSeconds};
    return "; the pass lasts " + lengthText(here) + " here and about " + lengthText(w.pass.trackerSeconds) +
           " as the tracker times it (an estimate from this pass's rows)";
}

// A tally made by hand for a fact about the module: it has no first place, so the wording must not
// ask for one.
std::optional<Tally> once(int value) {
    Tally t;
    t.count = 1;
    t.values = {value};
    return t;
}

std::optional<Tally> once() {
    Tally t;
    t.count = 1;
    return t;
}

// ---- About the whole module -------------------------------------------------

std::optional<Tally> isCut(const ModuleInfo& m, const SongScan&) {
    if (!m.cut) return {};
    return once();
}

// The cut can be dereferenced here because a wording runs only after its check gave a tally, and
// isCut gives one only when the cut is there.
std::string cutShortText(const Wording& w) { return cutText(*w.module.cut); }

std::optional<Tally> isMono(const ModuleInfo& m, const SongScan&) {
    if (m.stereo()) return {};
    return once(m.masterVolume);
}

std::string monoText(const Wording& w) {
    return "the module is marked mono (bit 7 of the master volume, 0x" + hex(w.module.masterVolume) +
           ", is clear): the tracker plays it in mono, this player in stereo with each channel on its side";
}

// The channels the stored pan table places elsewhere than by their side,
// with their pans.
std::vector<std::pair<int, int>> pansOffTheirSide(const ModuleInfo& m) {
    // Run twice for one finding, by the check for its count and by the wording for the channels,
    // since a tally keeps only the distinct pans.
    std::vector<std::pair<int, int>> placed;
    if (!m.panTable) return placed;
    for (std::size_t c = 0; c < m.channelSettings.size(); ++c) {
        // The stored table is read at the channel's own index, so it must hold a byte for each
        // channel setting.
        uint8_t setting = m.channelSettings[c], stored = (*m.panTable)[c];
        // A byte without the 0x20 bit gives no pan, and the channel keeps its side.
        if (setting >= s3mFirstUnplayedChannel || !(stored & panGiven)) continue;
        int pan = stored & 0x0F;
        // A left channel with 0x2C has pan 12, not 3, and is listed as 12; with 0x23 it sits where
        // the player puts it anyway and is not.
        if (pan != (setting < s3mFirstRightChannel ? leftPan : rightPan)) placed.push_back({int(c) + 1, pan});
    }
    return placed;
}

std::optional<Tally> hasPanTable(const ModuleInfo& m, const SongScan&) {
    auto placed = pansOffTheirSide(m);
    if (placed.empty()) return {};
    Tally t;
    // The count is of channels and the values are distinct pans: two channels both at 7 give a
    // count of 2 and one value.
    t.count = unsigned(placed.size());
    for (auto [channel, pan] : placed) t.values.insert(pan);
    return t;
}

std::string panTableText(const Wording& w) {
    std::string channels;
    unsigned count = 0;
    for (auto [channel, pan] : pansOffTheirSide(w.module))
        if (count++ < 8) channels += (count > 1 ? ", " : "") + std::to_string(channel) + " at " + std::to_string(pan);
    return "the module's pan table is not played: it places " + times(count, "channel") + " (" + channels +
           (count > 8 ? ", ..." : "") + " of 0 to 15), which play here at 3 or 12 by their side";
}

std::optional<Tally> tempoBelow3(const ModuleInfo& m, const SongScan&) {
    if (m.tempo >= 3) return {};
    return once(m.tempo);
}

std::string headerTempoText(const Wording& w) {
    return "the header's tempo " + std::to_string(w.module.tempo) + " is below 3: played at 125";
}

std::optional<Tally> blockPastTheBuffer(const ModuleInfo&, const SongScan& scan) {
    // A block that fills the room exactly still fits. The wording relies on this test: its
    // unsigned subtraction cannot wrap once the block is known to be larger.
    if (scan.patternBlockBytes <= patternBufferRoom) return {};
    return once();
}

std::string patternBlockText(const Wording& w) {
    return "the pattern block is " + std::to_string(w.scan.patternBlockBytes) +
           " bytes, beyond the 0x7F00 in the launcher's 64 KB: on DOS it takes " +
           std::to_string(w.scan.patternBlockBytes - patternBufferRoom) + " bytes more memory, which the child then lacks";
}

std::optional<Tally> pastTheTables(const ModuleInfo& m, const SongScan&) {
    // One table over its limit is enough; the wording shows all three counts beside their limits,
    // so the reader sees which it is.
    if (m.orderCount <= orderSlots && m.instrumentCount <= instrumentSlots && m.patternCount <= patternSlots) return {};
    return once();
}

std::string tableLimitsText(const Wording& w) {
    const ModuleInfo& m = w.module;
    return "the module has more orders, instruments or patterns (" + std::to_string(m.orderCount) + ", " +
           std::to_string(m.instrumentCount) + ", " + std::to_string(m.patternCount) + ") than the player holds (" +
           std::to_string(orderSlots) + ", " + std::to_string(instrumentSlots) + ", " + std::to_string(patternSlots) +
           "): the rest is not loaded";
}

// ---- Rows -------------------------------------------------------------------

std::optional<Case> orderPastCount(const RowScene& r) {
    // Orders count from 0, so with 20 stored entries order 20 is the first past them. The key
    // stays 0, which gathers all such rows into one finding.
    if (r.at.order < int(r.module.orderCount)) return {};
    return Case{};
}

std::string ordersPastCountText(const Wording& w) {
    // The orders, and the frames from each of their rows to the next row
    // (the last one's to the pass's end).
    std::set<int> orders;
    // Summed row by row, because the rows past the count need not be one unbroken run in the pass.
    uint64_t frames = 0;
    const auto& rows = w.scan.rows;
    const uint64_t passEnd = w.scan.firstPassFrames();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].order < int(w.module.orderCount)) continue;
        orders.insert(rows[i].order);
        // A row at frame 1000 followed by one at 1600 adds 600. The last row has no successor and
        // is measured to the pass's end.
        uint64_t next = i + 1 < rows.size() ? rows[i + 1].frame : passEnd;
        // The frames are unsigned, so a next row that is not later adds 0 instead of wrapping to a
        // huge number.
        frames += next > rows[i].frame ? next - rows[i].frame : 0;
    }
    Finding& f = w.finding;
    // The tally counts rows, but this finding counts orders. Report::add keeps a count that is not
    // 0, so this one stands; the text below reads it too.
    f.count = unsigned(orders.size());
    double added = double(frames) / w.scan.frameRate;
    f.addedSeconds = added;
    return "the order list has no end marker (0xFF) in its " + times(w.module.orderCount, "stored entry", "stored entries") +
           ": the player goes on through its table of " + std::to_string(orderSlots) +
           " orders, whose entries past the stored ones hold pattern 0, so " + times(f.count, "order") +
           " play past the stored count and add " + lengthText(added) + " to the pass, first at " +
           place(*w.tally.first);
}

std::optional<Case> rowPastPattern(const RowScene& r) {
    // The order of the tests matters: the pattern's end is dereferenced only once an open row is
    // known. Rows from 64 on are left out, since they lie past the pattern by their number and not
    // because a row stayed open.
    if (r.bytes.openRow < 0 || r.at.row >= patternRows || r.row.end <= *r.bytes.end) return {};
    return Case{0, r.at.pattern};
}

std::string rowPastPatternText(const Wording& w) {
    const std::set<int>& patterns = w.tally.values;
    // The tally's values are pattern numbers; the row left open is looked up again from the
    // pattern's number.
    std::string open = valueList(patterns, [&](int pattern) {
        return std::to_string(pattern) + " row " + std::to_string(w.patternEnds.of(pattern).openRow);
    });
    bool one = patterns.size() == 1;
    std::string which = one ? "a pattern does not close a row within its length (pattern "
                            : times(unsigned(patterns.size()), "pattern") +
                                  " do not close a row within their length (patterns ";
    return which + open + "): the player reads on into the bytes after " + (one ? "it" : "them") +
           ", which play as notes and commands (the findings read from bytes past a pattern's end) in " +
           cases(w.tally, "row");
}

// ---- Entries ----------------------------------------------------------------

std::optional<Case> commandNotActedOn(const EntryScene& e) {
    auto command = e.command();
    if (!command) return {};
    // Tested first, so that the command list is asked only about numbers it has.
    if (*command >= commandCount) return Case{unnamedKey, *command};
    if (commandActedOn(*command)) return {};
    // The sub-command becomes part of the key, so SB2 has key 0x10B and value 0xB2, and each
    // sub-command gets its own finding. Other commands are keyed by their number alone, with their
    // infos as values.
    return Case{*command == commandSpecial ? specialKey + (e.info() >> 4) : *command, e.info()};
}

std::string commandText(const Wording& w) {
    Finding& f = w.finding;
    const Tally& t = w.tally;
    // Must come before the test for S's keys, since 0x200 is also at or above 0x100.
    if (w.key == unnamedKey) {
        f.command = "#";
        bool one = t.values.size() == 1;
        // The advice is assigned inside the text's last term, so the finding's field and its
        // sentence hold the same words. The rule has no advice of its own that would be added
        // again.
        return valueList(t.values, [](int v) { return "#" + std::to_string(v); }) +
               (one ? " (a command number that no letter stands for) is"
                    : " (command numbers that no letter stands for) are") +
               " not acted on: " + cases(t, "time") + "; such numbers come from bytes that are not a pattern's rows: " +
               (f.advice = "save the module again with the tracker");
    }
    std::string values;
    const CommandAdvice* what;
    if (w.key >= specialKey) {
        int sub = w.key - specialKey;
        char name[16];
        // Key 0x10B gives sub-command 11 and the name "SBx".
        std::snprintf(name, sizeof name, "S%Xx", unsigned(sub));
        f.command = name;
        what = &specialAdvice(sub);
        // The info still holds the sub-command in its high nibble, so S and two digits spell the
        // whole command, as in SB2.
        values = valueList(t.values, [](int v) { return "S" + hex(unsigned(v)); });
    } else {
        f.command = std::string(1, commandLetter(uint8_t(w.key)));
        what = &commandAdvice(uint8_t(w.key));
        // The formatter reads f.command, which has to be set before this line.
        values = valueList(t.values, [&](int v) { return f.command + hex(unsigned(v)); });
    }
    std::string text = f.command + (*what->name ? std::string(" (") + what->name + ")" : "") +
                       " is not acted on: " + values + "; " + cases(t, "time");
    if (what->timesThePass) text += timing(w);
    f.advice = what->advice;
    // The tempo that A would set for the first T that can give one.
    auto tempo = t.values.lower_bound(firstTempoInfo);
    if (w.key == commandTempo && tempo != t.values.end())
        f.advice += " (A" + hex(unsigned(*tempo)) + " for T" + hex(unsigned(*tempo)) + ")";
    return text + "; " + f.advice;
}

std::optional<Case> speedAsTempo(const EntryScene& e) {
    // An entry without a command gives an empty optional, which is unequal to any command, so it
    // needs no separate test.
    if (e.command() != commandSpeed || e.info() < firstTempoInfo) return {};
    return Case{0, e.info()};
}

std::string speedAsTempoText(const Wording& w) {
    return "A from 0x20 sets the tempo here, where the tracker sets the speed: " +
           valueList(w.tally.values, [](int v) { return "A" + hex(unsigned(v)); }) + "; " + cases(w.tally, "time") +
           timing(w);
}

std::optional<Case> speedZero(const EntryScene& e) {
    // An A whose info is absent counts as A00, because info() gives 0 for it.
    if (e.command() != commandSpeed || e.info() != 0) return {};
    return Case{0, e.info()};
}

std::string speedZeroText(const Wording& w) {
    return "A00 sets the speed to 0 here, so that every row lasts 256 ticks until the next speed, where the tracker "
           "keeps the speed it had: " +
           cases(w.tally, "time") + timing(w);
}

// The two readings agree where the high digit is 0.
std::optional<Case> breakRowTwoWays(const EntryScene& e) {
    // From 0x10 on the readings differ: C10 is row 16 here and row 10 in the tracker, while C09 is
    // row 9 in both.
    if (e.command() != commandPatternBreak || e.info() < 0x10) return {};
    return Case{0, e.info()};
}

std::string breakRowText(const Wording& w) {
    std::string rows = valueList(w.tally.values, [](int v) {
        // C40 is row 64 here, the first past the pattern, and row 40 there; only the reading here
        // is tested against the pattern's length.
        int here = v, there = (v >> 4) * 10 + (v & 0x0F);
        return "C" + hex(unsigned(v)) + " to row " + std::to_string(here) +
               (here >= patternRows ? " (past the pattern's 64 rows: the bytes after it play as rows)" : "") +
               " here, row " + std::to_string(there) + " there";
    });
    return "C reads its row as a plain number here and as two decimal digits in the tracker: " + rows + "; " +
           cases(w.tally, "time");
}

std::optional<Case> loudVolume(const EntryScene& e) {
    // Looks only at a volume the entry itself carries; one taken from the sample is the concern of
    // defaultVolumeAbove64.
    if (!e.played() || !e.cell.volume || *e.cell.volume <= loudestVolume) return {};
    return Case{0, *e.cell.volume};
}

std::string loudVolumeText(const Wording& w) {
    return "volume bytes above 64 play at 64: " +
           valueList(w.tally.values, [](int v) { return std::to_string(v); }) + "; " + cases(w.tally, "time");
}

std::optional<Case> noteWithoutVoice(const EntryScene& e) {
    // The cell's channel counts from 0 and the voices are a number, so with 14 voices channel
    // index 14 is the first without one. It is keyed as 15, the number a reader sees.
    if (!e.played() || !e.note || e.cell.channel < int(e.scan.activeVoices)) return {};
    return Case{e.cell.channel + 1, {}};
}

std::string channelWithoutVoiceText(const Wording& w) {
    return "channel " + std::to_string(w.key) + " has no voice (the card plays " + std::to_string(w.scan.activeVoices) +
           "): " + cases(w.tally, "note") + ", not heard";
}

std::optional<Case> noteOnAdlibChannel(const EntryScene& e) {
    // Here the entry must not be played. Its note flag still works, because the walk sets it from
    // the note byte alone, whatever the channel.
    if (e.played() || e.setting >= adlibChannelsEnd || !e.note) return {};
    return Case{e.cell.channel + 1, {}};
}

std::string adlibChannelText(const Wording& w) {
    return "channel " + std::to_string(w.key) + " is an AdLib channel, which is not played: " +
           cases(w.tally, "note") + ", not heard";
}

std::optional<Case> noteOfAdlibInstrument(const EntryScene& e) {
    const SampleInfo* s = e.notedSample();
    // Types from 2 up are taken as instruments of this sort; an empty slot, with a lower type,
    // makes no finding.
    if (!s || s->type < 2) return {};
    return Case{e.instrument, {}};
}

std::string adlibInstrumentText(const Wording& w) {
    return sampleLabel(w.sample()) + " is an AdLib instrument, which is not played: " + cases(w.tally, "note");
}

std::optional<Case> noteOfWideSample(const EntryScene& e) {
    const SampleInfo* s = e.notedSample();
    // Either flag is enough, and the wording relies on it: when the 16-bit flag is off, the sample
    // must be stereo.
    if (!s || s->type != s3mTypeSample || !(s->flags & (sampleStereoFlag | sampleSixteenBitFlag))) return {};
    return Case{e.instrument, {}};
}

std::string sampleFormatText(const Wording& w) {
    const SampleInfo& s = w.sample();
    const char* format = s.flags & sampleSixteenBitFlag ? (s.flags & sampleStereoFlag ? "16-bit stereo" : "16-bit")
                                                        : "stereo";
    return sampleLabel(s) + " is " + format + ", played as 8-bit mono (each byte a point): " + cases(w.tally, "note");
}

std::optional<Case> noteOfLoopWithoutFlag(const EntryScene& e) {
    const SampleInfo* s = e.notedSample();
    // Only the low 16 bits of the loop end count: 0x10000 leaves 0, so such a sample is not
    // reported as looping.
    if (!s || s->type != s3mTypeSample || (s->loopEnd & 0xFFFF) == 0 || (s->flags & sampleLoopFlag)) return {};
    return Case{e.instrument, {}};
}

std::string loopWithoutFlagText(const Wording& w) {
    return sampleLabel(w.sample()) + " loops because its loop end is set, although its loop flag is off: " +
           cases(w.tally, "note");
}

std::optional<Case> noteOfWideFields(const EntryScene& e) {
    const SampleInfo* s = e.notedSample();
    if (!s || s->type != s3mTypeSample) return {};
    // One field over 0xFFFF is enough: a length of 0x10010 is then taken as 0x10.
    if (s->length <= 0xFFFF && s->loopBegin <= 0xFFFF && s->loopEnd <= 0xFFFF && s->middleCRate <= 0xFFFF &&
        s->dataParagraph <= 0xFFFF)
        return {};
    return Case{e.instrument, {}};
}

std::string sampleFieldsCutText(const Wording& w) {
    return sampleLabel(w.sample()) + " has a length, loop point, rate or position beyond 16 bits, of which only the " +
           "low 16 bits are taken: " + cases(w.tally, "note");
}

// An entry that names the instrument without a volume of its own takes the
// sample's; instruments past the player's table play as empty ones.
std::optional<Case> defaultVolumeAbove64(const EntryScene& e) {
    // The entry's own instrument is used and not the remembered one, since a note without an
    // instrument number does not take the sample's volume anew. A missing number becomes 0, which
    // is never in the table.
    int instrument = e.cell.instrument.value_or(0);
    if (!e.played() || !e.inTable(instrument) || e.cell.volume) return {};
    const SampleInfo& s = e.module.instruments[std::size_t(instrument - 1)];
    if (s.type != s3mTypeSample || s.volume <= loudestVolume) return {};
    return Case{instrument, s.volume};
}

std::string sampleVolumeText(const Wording& w) {
    const SampleInfo& s = w.sample();
    return sampleLabel(s) + "'s volume " + std::to_string(s.volume) + " is above 64 and plays at 64: " +
           cases(w.tally, "time") + " taken";
}

// ---- The table --------------------------------------------------------------

// In the order of the report's findings of equal place.
const Rule rules[] = {
    {.kind = {"file-cut", "the file cut short of the parts its header and tables place", "1",
              "get the whole file again"},
     .onModule = isCut, .word = cutShortText},
    {.kind = {"mono", "the module marked mono", "1", "switch the module to stereo to hear there what plays here"},
     .onModule = isMono, .word = monoText},
    {.kind = {"pan-table", "the stored pan table, which is not played",
              "the channels it places elsewhere than by their side", "choose each channel's side instead"},
     .onModule = hasPanTable, .word = panTableText},
    {.kind = {"header-tempo", "a header tempo below 3", "1", "set a tempo from 32"},
     .onModule = tempoBelow3, .word = headerTempoText},
    {.kind = {"pattern-block", "a pattern block beyond the 0x7F00 bytes of the launcher's 64 KB", "1",
              "use fewer or emptier patterns"},
     .onModule = blockPastTheBuffer, .word = patternBlockText},
    {.kind = {"table-limits", "more orders, instruments or patterns than the player holds", "1", nullptr},
     .onModule = pastTheTables, .word = tableLimitsText},
    {.kind = {"orders-past-count", "an order list without its end marker", "the orders played past the stored count",
              "end the order list with 0xFF"},
     .onRow = orderPastCount, .word = ordersPastCountText},
    {.kind = {"row-past-pattern", "patterns that do not close a row within their length",
              "the rows read past a pattern's length", "save the module again with the tracker"},
     .onRow = rowPastPattern, .word = rowPastPatternText},
    {.kind = {"command", "a command not acted on", "its entries", nullptr}, .onEntry = commandNotActedOn,
     .word = commandText},
    {.kind = {"speed-as-tempo", "A from 0x20", "its entries", "keep A below 0x20 for speeds"},
     .onEntry = speedAsTempo, .word = speedAsTempoText, .command = "A"},
    {.kind = {"speed-zero", "A00", "its entries", "leave A00 out"}, .onEntry = speedZero, .word = speedZeroText,
     .command = "A"},
    {.kind = {"break-row", "C read as a plain row number", "its entries",
              "write the row this player should go to in hex (C0A for row 10)"},
     .onEntry = breakRowTwoWays, .word = breakRowText, .command = "C"},
    {.kind = {"volume-above-64", "volume bytes above 64", "the entries", "set volumes from 0 to 64"},
     .onEntry = loudVolume, .word = loudVolumeText},
    {.kind = {"channel-without-voice", "a channel past the card's voices", "its notes",
              "move the part to a channel up to 15"},
     .onEntry = noteWithoutVoice, .word = channelWithoutVoiceText, .subject = Subject::channel},
    {.kind = {"adlib-channel", "an AdLib channel", "its notes", "use a sample on a channel up to 15"},
     .onEntry = noteOnAdlibChannel, .word = adlibChannelText, .subject = Subject::channel},
    {.kind = {"adlib-instrument", "an AdLib instrument", "its notes", "use a sample"},
     .onEntry = noteOfAdlibInstrument, .word = adlibInstrumentText, .subject = Subject::sample},
    {.kind = {"sample-format", "a 16-bit or stereo sample, played as 8-bit mono", "its notes",
              "save the sample as 8-bit mono"},
     .onEntry = noteOfWideSample, .word = sampleFormatText, .subject = Subject::sample},
    {.kind = {"loop-without-flag", "a sample that loops because its loop end is set", "its notes",
              "clear the loop end of a one-shot sample"},
     .onEntry = noteOfLoopWithoutFlag, .word = loopWithoutFlagText, .subject = Subject::sample},
    {.kind = {"sample-fields-cut", "sample fields beyond 16 bits", "its notes",
              "shorten the sample, keep its rate below 65,536 Hz"},
     .onEntry = noteOfWideFields, .word = sampleFieldsCutText, .subject = Subject::sample},
    {.kind = {"sample-volume-above-64", "a sample's volume above 64", "the entries that take it",
              "set its volume from 0 to 64"},
     .onEntry = defaultVolumeAbove64, .word = sampleVolumeText, .subject = Subject::sample},
};
// A rule's index in the table is also its slot in the tallies, and its position decides ties in
// the report.
constexpr std::size_t ruleCount = std::size(rules);

// ---- The pass and the report ------------------------------------------------

// Each rule's cases along the pass, by their key.
struct PassTallies {
    // The maps are ordered, so a rule's findings are made in ascending order of key.
    std::array<std::map<int, Tally>, ruleCount> byRule;
    PassFacts facts;
};

PassTallies tallyPass(const ModuleInfo& m, const SongScan& scan, PatternEnds& patternEnds) {
    PassTallies pass;
    // The last instrument named on each channel, 0 for none yet. It is kept across rows and
    // patterns for the whole pass.
    std::array<int, 32> instrumentOf{};
    // Starts from the header's speed and tempo and must be given each row of the pass in order, or
    // its total would not be the pass's length.
    TrackerClock trackerClock(m.speed, m.tempo);
    // Bounded by the module and by the player's table, so a number up to it is valid in both.
    const int loaded = std::min<int>(int(m.instruments.size()), instrumentSlots);

    for (std::size_t i = 0; i < scan.rows.size(); ++i) {
        const PlayedRow& at = scan.rows[i];
        PackedRow row = readPackedRow(scan.patternBlock, at.start, at.limit);
        const PatternBytes& bytes = patternEnds.of(at.pattern);
        // Channel 0 marks the row as a whole, and sorts it before the entries of the same row,
        // whose channels start at 1.
        const SongPlace whole{at.order, at.pattern, at.row, 0};
        const RowScene rowScene{m, at, row, bytes};
        // Row cases are never marked as read past the end; that mark is worked out for single
        // entries below.
        for (std::size_t r = 0; r < ruleCount; ++r)
            if (rules[r].onRow)
                if (auto c = rules[r].onRow(rowScene)) pass.byRule[r][c->key].add(i, whole, false, c->value);
        // True for the first row, for a new order, and for a row number that does not rise within
        // the same order, as when a jump leads from row 40 back to row 0.
        const bool entersPattern = i == 0 || at.order != scan.rows[i - 1].order || at.row <= scan.rows[i - 1].row;
        trackerClock.row(row.cells, m.channelSettings, entersPattern);
        for (const Cell& cell : row.cells) {
            const SongPlace here{at.order, at.pattern, at.row, cell.channel + 1};
            // A row left open can begin inside the pattern and end outside it, so the entry's own
            // offset decides. The end is tested for being there before it is read.
            const bool pastEnd = at.row >= patternRows || (bytes.end && cell.offset >= *bytes.end);
            const uint8_t setting = m.channelSettings[cell.channel];
            // The player steps over entries on channels it does not play.
            if (setting < s3mFirstUnplayedChannel && cell.instrument.value_or(0) != 0)
                instrumentOf[cell.channel] = *cell.instrument;
            const EntryScene entry{m,       scan, cell, setting, cell.note && isNote(*cell.note),
                                   instrumentOf[cell.channel], loaded};
            // Indexing the map by a new key makes an empty tally, which the add fills at once, so
            // no stored tally has a count of 0.
            for (std::size_t r = 0; r < ruleCount; ++r)
                if (rules[r].onEntry)
                    if (auto c = rules[r].onEntry(entry)) pass.byRule[r][c->key].add(i, here, pastEnd, c->value);
        }
    }
    pass.facts.trackerSeconds = trackerClock.seconds();
    return pass;
}

// The findings as they are made, given in their order: findings about the
// whole module first, in the order they are made; then by the first case's
// row in the pass and its channel, a row's own findings (a row left open)
// before its entries'.
class Report {
public:
    void add(Finding f, const Tally& t, bool placed) {
        // A count set by the wording wins over the number of cases; 0 means that the wording set
        // none.
        f.count = f.count ? f.count : t.count;
        f.pastPatternEnd = t.pastEnd;
        f.first = t.first;
        if (f.values.empty()) f.values.assign(t.values.begin(), t.values.end());
        made_.push_back({std::move(f), placed, t.sequence});
    }
    std::vector<Finding> inOrder() {
        // Stable, so findings with equal keys stay in the order of the rules table.
        std::stable_sort(made_.begin(), made_.end(), [](const Made& a, const Made& b) {
            auto key = [](const Made& r) {
                // False sorts before true, which puts the module's findings first. For the rest, a
                // row's own finding at pass row 5 has (true, 5, 0) and comes before an entry's on
                // channel 3, (true, 5, 3).
                return std::make_tuple(r.placed, r.sequence, r.finding.first ? r.finding.first->channel : 0);
            };
            return key(a) < key(b);
        });
        std::vector<Finding> findings;
        // Moves the findings out of the report, so this is to be called once, after the last add.
        for (Made& r : made_) findings.push_back(std::move(r.finding));
        return findings;
    }

private:
    struct Made {
        Finding finding;
        bool placed;
        std::size_t sequence;
    };
    std::vector<Made> made_;
};

void addFinding(Report& report, const Rule& rule, int key, const Tally& t, const ModuleInfo& m, const SongScan& scan,
                const PassFacts& facts, PatternEnds& patternEnds) {
    Finding f;
    f.kind = rule.kind.name;
    // Set before the wording runs, so that commandText can replace the empty default with the
    // letter it finds.
    f.command = rule.command;
    if (rule.subject != Subject::none) {
        f.about = rule.subject == Subject::channel ? "channel" : "sample";
        f.subject = key;
    }
    // The wording gets a reference to f and may fill its other fields; the text is assigned from
    // its result afterwards.
    f.text = rule.word({m, scan, facts, patternEnds, key, t, f});
    // A rule with null advice keeps whatever the wording has put into the finding.
    if (rule.kind.advice) {
        f.advice = rule.kind.advice;
        f.text += "; " + f.advice;
    }
    report.add(std::move(f), t, !rule.onModule);
}

}  // namespace

std::vector<Finding> compatibilityReport(const ModuleInfo& m, const SongScan& scan) {
    PatternEnds patternEnds(scan);
    // Must come before any wording, which may read the tracker's seconds from its facts.
    PassTallies pass = tallyPass(m, scan, patternEnds);
    Report report;
    for (std::size_t r = 0; r < ruleCount; ++r) {
        const Rule& rule = rules[r];
        if (rule.onModule) {
            // Checks on the module run here and not in the walk, at most one finding each, with
            // key 0.
            if (auto t = rule.onModule(m, scan)) addFinding(report, rule, 0, *t, m, scan, pass.facts, patternEnds);
            continue;
        }
        // A rule that met no case has an empty map and adds nothing.
        for (const auto& [key, t] : pass.byRule[r]) addFinding(report, rule, key, t, m, scan, pass.facts, patternEnds);
    }
    return report.inOrder();
}

std::span<const FindingKind> findingKinds() {
    // Built on the first call and kept for the program's life, so the span returned stays valid.
    // The kinds follow the order of the rules table.
    static const auto kinds = [] {
        std::array<FindingKind, ruleCount> all{};
        for (std::size_t r = 0; r < ruleCount; ++r) all[r] = rules[r].kind;
        return all;
    }();
    return kinds;
}

}  // namespace render
