/*
 * Goes through the rows of one pass and words, for the module's author, what this player does
 * differently from the tracker. A single walk over the scanned rows sorts the cases into tallies
 * of count, first place and values; the add functions then turn the tallies and the header's
 * figures into findings, and Report puts these in order. The walk has to be complete before the
 * wording starts, since some texts quote totals of the whole pass. The same PatternEnds object
 * serves the walk and the texts.
 */
#include "tools/render/compatibility.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <set>
#include <span>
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
// S's sub-command is its info's high nibble; command keys past the command
// numbers stand for them.
constexpr int specialKey = 0x100;
// Numbers past Z name no command: one finding for them all, their values
// the numbers.
constexpr int unnamedKey = 0x200;

// These are the commands not acted on whose texts also quote both lengths of the pass. The
// findings about A add the lengths for themselves.
bool timesThePass(int key) {
    return key == commandTempo || key == specialKey + specialPatternDelay;
}

// Two digits of the low byte: 10 gives "0A". Callers put the "0x" or the command's letter in
// front.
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

// Channel 0 stands for the row as a whole and is left out of the text; real channels count from 1.
std::string place(const SongPlace& p) {
    return "order " + std::to_string(p.order) + " (pattern " + std::to_string(p.pattern) + "), row " +
           std::to_string(p.row) + (p.channel ? ", channel " + std::to_string(p.channel) : "");
}

// Counts cases, keeps the first and the values met.
struct Tally {
    // A case read from past a pattern's end is in both counters, so pastEnd never exceeds count.
    unsigned count = 0, pastEnd = 0;
    std::size_t sequence = 0;  // the first case's row in the pass
    std::optional<SongPlace> first;
    std::set<int> values;
    // The rows come in playing order, so the first call holds the earliest case. A repeated value
    // raises the count but stays a single entry in the set.
    void add(std::size_t at, const SongPlace& p, bool pastPatternEnd, std::optional<int> value = {}) {
        if (count++ == 0) {
            first = p;
            sequence = at;
        }
        pastEnd += pastPatternEnd;
        if (value) values.insert(*value);
    }
};

std::string times(unsigned n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }

// "12 times, first at ..., 3 of them read from bytes past a pattern's end"
std::string cases(const Tally& t, const char* what) {
    // Expects at least one case: with none, both counters would be 0 and the text would claim that
    // all were read past the end.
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
    // The set gives the values in ascending order and without repeats. Ten values print as the
    // eight lowest followed by "and 2 more".
    constexpr std::size_t shown = 8;
    std::string s;
    std::size_t n = 0;
    for (int v : values) {
        if (n == shown) return s + " and " + std::to_string(values.size() - shown) + " more";
        s += (n++ ? ", " : "") + format(v);
    }
    return s;
}

std::string sampleLabel(const SampleInfo& s) {
    return "sample " + std::to_string(s.slot) + (s.name.empty() ? "" : " \"" + s.name + "\"");
}

// The high nibble is the octave and the low one the semitone: 0x45 is note 4 * 12 + 5 = 53. The
// first test takes out the note cut and the bytes above it before the sum is made.
bool isNote(uint8_t noteByte) { return noteByte < s3mNoteCut && (noteByte >> 4) * 12 + (noteByte & 0x0F) < noteCount; }

// The count stays unset here: Report::placed takes it from the tally, while a finding about the
// whole module has to set its own.
Finding finding(std::string kind, std::string command = "", std::string about = "", int subject = 0) {
    Finding f;
    f.kind = std::move(kind);
    f.command = std::move(command);
    f.about = std::move(about);
    f.subject = subject;
    return f;
}

// What one pass plays, counted along its rows.
struct PassTallies {
    // The commands are keyed by command number, by specialKey plus the sub-command, or by
    // unnamedKey; the channels and samples by their numbers from 1.
    std::map<int, Tally> commands, silentChannels, adlibChannels, samplesUsed, defaultVolumes;
    Tally rowsPastEnd, tempoFromA, speedZero, breakRows, loudVolumes, pastOrderCount;
    std::set<int> ordersPastCount;
    uint64_t framesPastCount = 0;
    double trackerSeconds = 0;
};

// Visits the rows in playing order, which the tallies' first places, the remembered instruments
// and the tracker's clock all depend on. One cell can land in several tallies, for example a note
// on a channel without a voice that also carries a command not acted on.
PassTallies tallyPass(const ModuleInfo& m, const SongScan& scan, PatternEnds& patternEnds) {
    PassTallies pass;
    // A note may come without an instrument byte and then uses the channel's last one, so that has
    // to be remembered from row to row; 0 means none so far.
    std::array<int, 32> instrumentOf{};
    TrackerClock trackerClock(m.speed, m.tempo);
    // The smaller of the two bounds keeps the instrument numbers usable as indexes, less 1, into
    // the module's list when the samples are looked up later.
    const int loaded = std::min<int>(int(m.instruments.size()), instrumentSlots);
    const uint64_t passEnd = scan.firstPassFrames();

    for (std::size_t i = 0; i < scan.rows.size(); ++i) {
        const PlayedRow& at = scan.rows[i];
        PackedRow row = readPackedRow(scan.patternBlock, at.start, at.limit);
        const PatternBytes& bytes = patternEnds.of(at.pattern);
        SongPlace whole{at.order, at.pattern, at.row, 0};
        // The row counts if its bytes run beyond the pattern's end, even when its first entries
        // lie before it. The value noted is the pattern's number, so the text can list the
        // patterns concerned.
        if (bytes.openRow >= 0 && at.row < patternRows && row.end > *bytes.end)
            pass.rowsPastEnd.add(i, whole, false, at.pattern);
        if (at.order >= int(m.orderCount)) {
            pass.pastOrderCount.add(i, whole, false);
            pass.ordersPastCount.insert(at.order);
            // A row lasts until the next one starts, and the last row until the pass ends: starts
            // at frames 5000 and 5600 add 600. The comparison below keeps the unsigned difference
            // from wrapping round.
            uint64_t next = i + 1 < scan.rows.size() ? scan.rows[i + 1].frame : passEnd;
            pass.framesPastCount += next > at.frame ? next - at.frame : 0;
        }
        // The clock takes the whole row before the loop below skips cells, since it needs the
        // channel settings to judge them itself.
        trackerClock.row(row.cells, m.channelSettings);
        for (const Cell& cell : row.cells) {
            SongPlace here{at.order, at.pattern, at.row, cell.channel + 1};
            // Tested for each cell and not for the row, because a row can begin inside its pattern
            // and end beyond it.
            bool pastEnd = at.row >= patternRows || (bytes.end && cell.offset >= *bytes.end);
            uint8_t setting = m.channelSettings[cell.channel];
            bool note = cell.note && isNote(*cell.note);
            // The skip comes before the instrument is remembered, so a channel that is not played
            // adds nothing to the sample findings. Of its cells, only notes on AdLib channels are
            // tallied.
            if (setting >= s3mFirstUnplayedChannel) {
                if (setting < adlibChannelsEnd && note) pass.adlibChannels[cell.channel + 1].add(i, here, pastEnd);
                continue;  // the player steps over the entry
            }
            uint8_t instrument = cell.instrument.value_or(0);
            // An instrument byte of 0 leaves the channel's earlier instrument in force.
            if (instrument != 0) instrumentOf[cell.channel] = instrument;
            // Instruments past the player's table play as empty ones.
            if (instrument >= 1 && instrument <= loaded && !cell.volume)
                pass.defaultVolumes[instrument].add(i, here, pastEnd);
            // cell.channel counts from 0 and the text's channels from 1: with 14 voices, index 14
            // is the first silent one and is reported as channel 15.
            if (note && cell.channel >= int(scan.activeVoices))
                pass.silentChannels[cell.channel + 1].add(i, here, pastEnd);
            // Uses the remembered instrument, so a sample set once and then played by twenty bare
            // notes counts for all of them.
            if (note && instrumentOf[cell.channel] >= 1 && instrumentOf[cell.channel] <= loaded)
                pass.samplesUsed[instrumentOf[cell.channel]].add(i, here, pastEnd);
            if (cell.volume && *cell.volume > loudestVolume) pass.loudVolumes.add(i, here, pastEnd, *cell.volume);
            if (!cell.command || *cell.command == commandNone) continue;
            // A command without an info byte is treated as if its info were 0.
            uint8_t command = *cell.command, info = cell.info.value_or(0);
            // The range is tested first, so that commandActedOn is asked about numbers below
            // commandCount alone.
            if (command >= commandCount)
                pass.commands[unnamedKey].add(i, here, pastEnd, command);
            else if (!commandActedOn(command)) {
                // SD3 goes under 0x100 + 0xD = 0x10D, with the whole info 0xD3 as its value, so
                // each sub-command gets a finding of its own that can still list the full
                // commands.
                int key = command == commandSpecial ? specialKey + (info >> 4) : command;
                pass.commands[key].add(i, here, pastEnd, info);
            }
            // A is acted on and so does not reach the command tallies; these two catch the infos
            // that the tracker reads in another way.
            if (command == commandSpeed && info >= firstTempoInfo) pass.tempoFromA.add(i, here, pastEnd, info);
            if (command == commandSpeed && info == 0) pass.speedZero.add(i, here, pastEnd, info);
            // The two readings agree where the high digit is 0.
            if (command == commandPatternBreak && info >= 0x10) pass.breakRows.add(i, here, pastEnd, info);
        }
    }
    pass.trackerSeconds = trackerClock.seconds();
    return pass;
}

// The findings as they are made, given in their order: findings about the
// whole module first, in the order they are made; then by the first case's
// row in the pass and its channel, a row's own findings (a row left open)
// before its entries'.
class Report {
public:
    // There is no tally to draw on, so the caller fills in the count and the values beforehand.
    void wholeModule(Finding f) { made_.push_back({std::move(f), false, 0}); }
    void placed(Finding f, const Tally& t) {
        // A count that is already set wins: the orders past the stored count are counted as
        // orders, while their tally counts rows.
        f.count = f.count ? f.count : t.count;
        f.pastPatternEnd = t.pastEnd;
        f.first = t.first;
        f.values.assign(t.values.begin(), t.values.end());
        made_.push_back({std::move(f), true, t.sequence});
    }
    // Moves the findings out, so it can be called once, after the last one has been added.
    std::vector<Finding> inOrder() {
        std::stable_sort(made_.begin(), made_.end(), [](const Made& a, const Made& b) {
            auto key = [](const Made& r) {
                // false sorts before true, which puts the whole module's findings in front; among
                // the placed ones a row's own finding has channel 0 and so precedes those of its
                // channels. The stable sort keeps equal keys in the order they were made.
                return std::make_tuple(r.placed, r.sequence, r.finding.first ? r.finding.first->channel : 0);
            };
            return key(a) < key(b);
        });
        std::vector<Finding> findings;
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

// For the findings that change the song's timing: the pass here and as the
// tracker would time it.
std::string timing(Finding& f, const SongScan& scan, const PassTallies& pass) {
    // Besides returning the text, this stores both lengths in the finding, so a finding whose text
    // quotes them also carries them as numbers.
    const double here = double(scan.firstPassFrames()) / scan.frameRate;
    f.passSeconds = {here, pass.trackerSeconds};
    return "; the pass lasts " + lengthText(here) + " here and about " + lengthText(pass.trackerSeconds) +
           " as the tracker times it (an estimate from this pass's rows)";
}

void addModuleFindings(Report& report, const ModuleInfo& m, const SongScan& scan) {
    if (!m.stereo()) {
        Finding f = finding("mono");
        f.count = 1;
        f.values = {m.masterVolume};
        f.text = "the module is marked mono (bit 7 of the master volume, 0x" + hex(m.masterVolume) +
                 ", is clear): the tracker plays it in mono, this player in stereo with each channel on its side; "
                 "switch the module to stereo to hear there what plays here";
        report.wholeModule(std::move(f));
    }
    if (m.panTable) {
        std::set<int> pans;
        std::string channels;
        unsigned count = 0;
        for (std::size_t c = 0; c < m.channelSettings.size(); ++c) {
            uint8_t setting = m.channelSettings[c], stored = (*m.panTable)[c];
            // An entry counts if its channel is played and its 0x20 bit is set. A stored 0x2C asks
            // for pan 12: on a right channel that is where it plays anyway and nothing is
            // reported, on a left channel it differs from 3.
            if (setting >= s3mFirstUnplayedChannel || !(stored & panGiven)) continue;
            int pan = stored & 0x0F;
            if (pan == (setting < s3mFirstRightChannel ? leftPan : rightPan)) continue;
            pans.insert(pan);
            // The count goes on past eight although the list stops there, so the text can give the
            // full number and end the list with dots. It has already been raised when the comma is
            // decided, hence the test against 1.
            if (count++ < 8) channels += (count > 1 ? ", " : "") + std::to_string(c + 1) + " at " + std::to_string(pan);
        }
        if (count) {
            Finding f = finding("pan-table");
            f.count = count;
            f.values.assign(pans.begin(), pans.end());
            f.text = "the module's pan table is not played: it places " + times(count, "channel") + " (" + channels +
                     (count > 8 ? ", ..." : "") +
                     " of 0 to 15), which play here at 3 or 12 by their side; choose each channel's side instead";
            report.wholeModule(std::move(f));
        }
    }
    if (m.tempo < 3) {
        Finding f = finding("header-tempo");
        f.count = 1;
        f.values = {m.tempo};
        f.text = "the header's tempo " + std::to_string(m.tempo) + " is below 3: played at 125; set a tempo from 32";
        report.wholeModule(std::move(f));
    }
    // The text names the room as 0x7F00, so it has to change together with patternBufferRoom. With
    // that room of 32,512 bytes, a block of 33,000 takes 488 more.
    if (scan.patternBlockBytes > patternBufferRoom) {
        Finding f = finding("pattern-block");
        f.count = 1;
        f.text = "the pattern block is " + std::to_string(scan.patternBlockBytes) +
                 " bytes, beyond the 0x7F00 in the launcher's 64 KB: on DOS it takes " +
                 std::to_string(scan.patternBlockBytes - patternBufferRoom) +
                 " bytes more memory, which the child then lacks; use fewer or emptier patterns";
        report.wholeModule(std::move(f));
    }
    // Compares the header's own counts, not the number of entries loaded; a module that fills a
    // table exactly is within the limit.
    if (m.orderCount > orderSlots || m.instrumentCount > instrumentSlots || m.patternCount > patternSlots) {
        Finding f = finding("table-limits");
        f.count = 1;
        f.text = "the module has more orders, instruments or patterns (" + std::to_string(m.orderCount) + ", " +
                 std::to_string(m.instrumentCount) + ", " + std::to_string(m.patternCount) +
                 ") than the player holds (" + std::to_string(orderSlots) + ", " + std::to_string(instrumentSlots) +
                 ", " + std::to_string(patternSlots) + "): the rest is not loaded";
        report.wholeModule(std::move(f));
    }
}

// The orders, rows and commands of the pass.
void addPassFindings(Report& report, const ModuleInfo& m, const SongScan& scan, const PassTallies& pass,
                     PatternEnds& patternEnds) {
    if (pass.pastOrderCount.count) {
        Finding f = finding("orders-past-count");
        // Distinct orders, not rows: two orders of 64 rows each count as 2 here, while their tally
        // holds 128.
        f.count = unsigned(pass.ordersPastCount.size());
        double added = double(pass.framesPastCount) / scan.frameRate;
        f.addedSeconds = added;
        f.text = "the order list has no end marker (0xFF) in its " + times(m.orderCount, "stored entry") +
                 ": the player goes on through its table of " + std::to_string(orderSlots) +
                 " orders, whose entries past the stored ones hold pattern 0, so " +
                 times(f.count, "order") + " play past the stored count and add " + lengthText(added) +
                 " to the pass, first at " + place(*pass.pastOrderCount.first) + "; end the order list with 0xFF";
        report.placed(std::move(f), pass.pastOrderCount);
    }
    if (pass.rowsPastEnd.count) {
        Finding f = finding("row-past-pattern");
        // The values are pattern numbers; the row left open is looked up again for each one that
        // is printed.
        std::string open = valueList(pass.rowsPastEnd.values, [&](int pattern) {
            return std::to_string(pattern) + " row " + std::to_string(patternEnds.of(pattern).openRow);
        });
        const std::size_t n = pass.rowsPastEnd.values.size();
        bool one = n == 1;
        std::string which = one ? "a pattern does not close a row within its length (pattern "
                                : times(unsigned(n), "pattern") + " do not close a row within their length (patterns ";
        f.text = which + open + "): the player reads on into the bytes after " + (one ? "it" : "them") +
                 ", which play as notes and commands (the findings read from bytes past a pattern's end) in " +
                 cases(pass.rowsPastEnd, "row") + "; save the module again with the tracker";
        report.placed(std::move(f), pass.rowsPastEnd);
    }
    for (const auto& [key, t] : pass.commands) {
        Finding f = finding("command");
        std::string values;
        CommandAdvice what;
        // The key's range tells the three kinds apart: below commandCount a letter, from 0x100 a
        // sub-command of S, and 0x200 the numbers without a letter.
        if (key >= specialKey && key < unnamedKey) {
            int sub = key - specialKey;
            char name[16];
            std::snprintf(name, sizeof name, "S%Xx", unsigned(sub));
            f.command = name;
            what = specialAdvice(sub);
            values = valueList(t.values, [](int v) { return "S" + hex(unsigned(v)); });
        } else if (key < commandCount) {
            f.command = std::string(1, commandLetter(uint8_t(key)));
            what = commandAdvice(uint8_t(key));
            values = valueList(t.values, [&](int v) { return f.command + hex(unsigned(v)); });
        } else {
            f.command = "#";
            bool one = t.values.size() == 1;
            // These numbers have neither a name nor advice of their own, so the whole text is made
            // here and the common wording below is skipped.
            f.text = valueList(t.values, [](int v) { return "#" + std::to_string(v); }) +
                     (one ? " (a command number that no letter stands for) is"
                          : " (command numbers that no letter stands for) are") +
                     " not acted on: " + cases(t, "time") +
                     "; such numbers come from bytes that are not a pattern's rows: save the module again with the "
                     "tracker";
            report.placed(std::move(f), t);
            continue;
        }
        f.text = f.command + (*what.name ? std::string(" (") + what.name + ")" : "") + " is not acted on: " + values +
                 "; " + cases(t, "time");
        if (timesThePass(key)) f.text += timing(f, scan, pass);
        f.text += std::string("; ") + what.advice;
        // The tempo that A would set for the first T that can give one.
        auto tempo = t.values.lower_bound(firstTempoInfo);
        // A sets the speed below 0x20, so smaller T values cannot serve as the example. If T10 and
        // T7D were met, the hint is "A7D for T7D"; if T10 alone, there is none.
        if (key == commandTempo && tempo != t.values.end())
            f.text += " (A" + hex(unsigned(*tempo)) + " for T" + hex(unsigned(*tempo)) + ")";
        report.placed(std::move(f), t);
    }
    if (pass.tempoFromA.count) {
        Finding f = finding("speed-as-tempo", "A");
        f.text = "A from 0x20 sets the tempo here, where the tracker sets the speed: " +
                 valueList(pass.tempoFromA.values, [](int v) { return "A" + hex(unsigned(v)); }) + "; " +
                 cases(pass.tempoFromA, "time") + timing(f, scan, pass) + "; keep A below 0x20 for speeds";
        report.placed(std::move(f), pass.tempoFromA);
    }
    if (pass.speedZero.count) {
        Finding f = finding("speed-zero", "A");
        f.text = "A00 sets the speed to 0 here, so that every row lasts 256 ticks until the next speed, where the "
                 "tracker keeps the speed it had: " +
                 cases(pass.speedZero, "time") + timing(f, scan, pass) + "; leave A00 out";
        report.placed(std::move(f), pass.speedZero);
    }
    if (pass.breakRows.count) {
        Finding f = finding("break-row", "C");
        std::string rows = valueList(pass.breakRows.values, [](int v) {
            // C16 goes to row 0x16 = 22 here and to 1 * 10 + 6 = 16 in the tracker. C45 goes to 69
            // here, past the 64 rows, and to 45 there.
            int here = v, there = (v >> 4) * 10 + (v & 0x0F);
            return "C" + hex(unsigned(v)) + " to row " + std::to_string(here) +
                   (here >= patternRows ? " (past the pattern's 64 rows: the bytes after it play as rows)" : "") +
                   " here, row " + std::to_string(there) + " there";
        });
        f.text = "C reads its row as a plain number here and as two decimal digits in the tracker: " + rows + "; " +
                 cases(pass.breakRows, "time") + "; write the row this player should go to in hex (C0A for row 10)";
        report.placed(std::move(f), pass.breakRows);
    }
    if (pass.loudVolumes.count) {
        Finding f = finding("volume-above-64");
        f.text = "volume bytes above 64 play at 64: " +
                 valueList(pass.loudVolumes.values, [](int v) { return std::to_string(v); }) + "; " +
                 cases(pass.loudVolumes, "time") + "; set volumes from 0 to 64";
        report.placed(std::move(f), pass.loudVolumes);
    }
}

// The channels and samples the pass plays.
void addChannelAndSampleFindings(Report& report, const ModuleInfo& m, const SongScan& scan, const PassTallies& pass) {
    for (const auto& [channel, t] : pass.silentChannels) {
        Finding f = finding("channel-without-voice", "", "channel", channel);
        f.text = "channel " + std::to_string(channel) + " has no voice (the card plays " +
                 std::to_string(scan.activeVoices) + "): " + cases(t, "note") +
                 ", not heard; move the part to a channel up to 15";
        report.placed(std::move(f), t);
    }
    for (const auto& [channel, t] : pass.adlibChannels) {
        Finding f = finding("adlib-channel", "", "channel", channel);
        f.text = "channel " + std::to_string(channel) + " is an AdLib channel, which is not played: " +
                 cases(t, "note") + ", not heard; use a sample on a channel up to 15";
        report.placed(std::move(f), t);
    }
    for (const auto& [number, t] : pass.samplesUsed) {
        // The walk admitted only numbers from 1 to the loaded count, so the index is in range.
        const SampleInfo& s = m.instruments[std::size_t(number - 1)];
        std::string label = sampleLabel(s);
        // A type of 2 or more is reported as AdLib; other types that are not samples bring no
        // finding. Either way the tests below are skipped, as the fields they read belong to a
        // sample.
        if (s.type != s3mTypeSample) {
            if (s.type >= 2) {
                Finding f = finding("adlib-instrument", "", "sample", number);
                f.text = label + " is an AdLib instrument, which is not played: " + cases(t, "note") +
                         "; use a sample";
                report.placed(std::move(f), t);
            }
            continue;
        }
        // From here on the tests are independent, so one sample can bring several findings, all
        // with the same count and first place.
        if (s.flags & (sampleStereoFlag | sampleSixteenBitFlag)) {
            const char* format = s.flags & sampleSixteenBitFlag
                                     ? (s.flags & sampleStereoFlag ? "16-bit stereo" : "16-bit")
                                     : "stereo";
            Finding f = finding("sample-format", "", "sample", number);
            f.text = label + " is " + format + ", played as 8-bit mono (each byte a point): " + cases(t, "note") +
                     "; save the sample as 8-bit mono";
            report.placed(std::move(f), t);
        }
        // Only the low 16 bits decide: a loop end of 0x10000 counts as 0 here and is left to the
        // finding about fields beyond 16 bits.
        if ((s.loopEnd & 0xFFFF) != 0 && !(s.flags & sampleLoopFlag)) {
            Finding f = finding("loop-without-flag", "", "sample", number);
            f.text = label + " loops because its loop end is set, although its loop flag is off: " +
                     cases(t, "note") + "; clear the loop end of a one-shot sample";
            report.placed(std::move(f), t);
        }
        if (s.length > 0xFFFF || s.loopBegin > 0xFFFF || s.loopEnd > 0xFFFF || s.middleCRate > 0xFFFF ||
            s.dataParagraph > 0xFFFF) {
            Finding f = finding("sample-fields-cut", "", "sample", number);
            f.text = label + " has a length, loop point, rate or position beyond 16 bits, of which only the low 16 " +
                     "bits are taken: " + cases(t, "note") + "; shorten the sample, keep its rate below 65,536 Hz";
            report.placed(std::move(f), t);
        }
    }
    for (const auto& [number, t] : pass.defaultVolumes) {
        const SampleInfo& s = m.instruments[std::size_t(number - 1)];
        // This tally holds the cells that name the instrument without a volume byte, with or
        // without a note; there the sample's own volume is the one that applies.
        if (s.type != s3mTypeSample || s.volume <= loudestVolume) continue;
        Finding f = finding("sample-volume-above-64", "", "sample", number);
        // The tally is copied because the pass is read-only here: the finding keeps its count and
        // first place but carries the sample's volume as its value.
        Tally withVolume = t;
        withVolume.values = {s.volume};
        f.text = sampleLabel(s) + "'s volume " + std::to_string(s.volume) + " is above 64 and plays at 64: " +
                 cases(t, "time") + " taken; set its volume from 0 to 64";
        report.placed(std::move(f), withVolume);
    }
}

}  // namespace

std::vector<Finding> compatibilityReport(const ModuleInfo& m, const SongScan& scan) {
    PatternEnds patternEnds(scan);
    PassTallies pass = tallyPass(m, scan, patternEnds);
    Report report;
    // The order of these calls matters only where sort keys are equal, since inOrder arranges the
    // rest by place.
    addModuleFindings(report, m, scan);
    addPassFindings(report, m, scan, pass, patternEnds);
    addChannelAndSampleFindings(report, m, scan, pass);
    return report.inOrder();
}

}  // namespace render
