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
#include "tools/render/packed_row.h"

namespace render {

namespace {

constexpr uint8_t adlibChannelsEnd = 32;  // settings 16..31: the AdLib's channels
// What the launcher's 64 KB block holds behind the pattern buffer's start.
constexpr uint32_t patternBufferRoom = uint32_t(launcherBlockParagraphs - patternBufferParagraphs) * 16;
constexpr int patternRows = 64;
constexpr uint8_t loudestVolume = 64;  // the row reader bounds volumes to it
constexpr uint8_t leftPan = 3, rightPan = 12;  // where playerStart places a channel by its side
constexpr uint8_t panGiven = 0x20;             // in a stored pan byte: the low nibble is the pan
// S's sub-command is its info's high nibble; command keys past the command
// numbers stand for them.
constexpr int specialKey = 0x100;
// Numbers past Z name no command: one finding for them all, their values
// the numbers.
constexpr int unnamedKey = 0x200;
constexpr uint8_t specialPan = 0x8, specialPatternLoop = 0xB, specialNoteCut = 0xC, specialNoteDelay = 0xD,
                  specialPatternDelay = 0xE;

// What the tracker does with the commands the player leaves alone, and what
// to write instead.
struct CommandText {
    const char* name;
    const char* advice;
};

constexpr const char* writeItOut = "write the effect out, or leave it out";

CommandText commandText(uint8_t command) {
    switch (command) {
    case commandTonePortamento: return {"tone portamento", "slide with E or F instead, or start the note itself"};
    case commandTremor: return {"tremor", writeItOut};
    case commandVibratoVolumeSlide: return {"vibrato and volume slide", "write it as H and D on rows of their own"};
    case commandTonePortamentoVolumeSlide: return {"tone portamento and volume slide", "write it as E or F and D"};
    case commandChannelVolume: return {"channel volume", "set the notes' volumes instead"};
    case commandChannelVolumeSlide: return {"channel volume slide", "slide the notes' volumes with D instead"};
    case commandPanningSlide: return {"panning slide", "choose the channel's side (left or right) instead"};
    case commandRetrigger: return {"retrigger", "write the repeated notes out"};
    case commandTremolo: return {"tremolo", writeItOut};
    case commandTempo: return {"tempo", "use A from 0x20 for the tempo"};
    case commandFineVibrato: return {"fine vibrato", "use H instead"};
    case commandGlobalVolume: return {"global volume", "set the notes' volumes instead"};
    case commandGlobalVolumeSlide: return {"global volume slide", "slide the notes' volumes with D instead"};
    case commandPanning: return {"panning", "choose the channel's side (left or right) instead"};
    case commandPanbrello: return {"panbrello", writeItOut};
    case commandMidiMacro: return {"MIDI macro", writeItOut};
    default: return {"", writeItOut};
    }
}

CommandText specialText(int sub) {
    switch (sub) {
    case 0x0: return {"filter", "leave it out"};
    case 0x1: return {"glissando", "leave it out"};
    case 0x2: return {"finetune", "set the sample's C2Spd instead"};
    case 0x3: return {"vibrato waveform", "leave it out: the vibrato is a sine here"};
    case 0x4: return {"tremolo waveform", "leave it out"};
    case specialPan: return {"pan", "choose the channel's side (left or right) instead"};
    case 0xA: return {"stereo control", "leave it out"};
    case specialPatternLoop: return {"pattern loop", "write the loop out: copy its rows"};
    case specialNoteCut: return {"note cut", "cut the note with a note cut (^^) on a row of its own"};
    case specialNoteDelay: return {"note delay", "put the note on the row where it should start"};
    case specialPatternDelay: return {"pattern delay", "repeat the row instead"};
    case 0xF: return {"funk repeat", "leave it out"};
    default: return {"", "leave it out"};
    }
}

bool timesThePass(int key) {
    return key == commandTempo || key == specialKey + specialPatternDelay;
}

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

std::string place(const SongPlace& p) {
    return "order " + std::to_string(p.order) + " (pattern " + std::to_string(p.pattern) + "), row " +
           std::to_string(p.row) + (p.channel ? ", channel " + std::to_string(p.channel) : "");
}

// Counts cases, keeps the first and the values met.
struct Tally {
    unsigned count = 0, pastEnd = 0;
    std::size_t sequence = 0;  // the first case's row in the pass
    std::optional<SongPlace> first;
    std::set<int> values;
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
        if (n == shown) return s + " and " + std::to_string(values.size() - shown) + " more";
        s += (n++ ? ", " : "") + format(v);
    }
    return s;
}

std::string sampleLabel(const SampleInfo& s) {
    return "sample " + std::to_string(s.slot) + (s.name.empty() ? "" : " \"" + s.name + "\"");
}

bool isNote(uint8_t noteByte) { return noteByte < s3mNoteCut && (noteByte >> 4) * 12 + (noteByte & 0x0F) < noteCount; }

// Where a pattern's stored bytes end (its length word counted or not: only
// a row that reaches past both ends runs on), and the first row whose
// closing zero lies past that end (-1: none), read as the player reads the
// rows from the pattern's start.
struct PatternBytes {
    std::optional<uint32_t> end;
    int openRow = -1;
};

class PatternEnds {
public:
    explicit PatternEnds(const SongScan& scan) : scan_(scan), known_(scan.patternStarts.size()) {}

    const PatternBytes& of(int pattern) {
        static const PatternBytes none;
        if (pattern < 0 || std::size_t(pattern) >= known_.size() || scan_.patternStarts[std::size_t(pattern)] < 0)
            return none;
        auto& slot = known_[std::size_t(pattern)];
        if (!slot) slot = measure(uint32_t(scan_.patternStarts[std::size_t(pattern)]));
        return *slot;
    }

private:
    PatternBytes measure(uint32_t start) const {
        std::span<const uint8_t> block = scan_.patternBlock;
        PatternBytes p;
        if (uint64_t(start) + s3mPatternFirstRow > block.size()) return p;
        uint16_t length = uint16_t(block[start] | block[start + 1] << 8);
        if (length < s3mPatternFirstRow) return p;
        p.end = start + s3mPatternFirstRow + length;
        // A pattern is read in the segment it begins at.
        uint32_t limit = uint32_t(std::min<uint64_t>(block.size(), uint64_t(start) + 0x10000));
        uint32_t at = start + s3mPatternFirstRow;
        for (int row = 0; row < patternRows; ++row) {
            at = readPackedRow(block, at, limit).end;
            if (at > *p.end) {
                p.openRow = row;
                break;
            }
        }
        return p;
    }

    const SongScan& scan_;
    std::vector<std::optional<PatternBytes>> known_;
};

// The length of the pass as the tracker would time it: the rows that play
// here, each of speed x (1 + its pattern delay) ticks of 2.5 / tempo s,
// where A sets the speed (A00 none), T from 0x20 the tempo, and SEx delays
// the row by x rows. The flow is this player's, so it is an estimate.
class TrackerClock {
public:
    TrackerClock(unsigned speed, unsigned tempo) : speed_(speed), tempo_(tempo < 3 ? 125 : tempo) {}
    void row(const std::vector<Cell>& cells, const std::array<uint8_t, 32>& settings) {
        unsigned delay = 0;
        bool delaySet = false;
        for (const Cell& cell : cells) {
            if (!cell.command || settings[cell.channel] >= s3mFirstUnplayedChannel) continue;
            uint8_t info = cell.info.value_or(0);
            if (*cell.command == commandSpeed && info != 0) speed_ = info;
            if (*cell.command == commandTempo && info >= firstTempoInfo) tempo_ = info;
            if (*cell.command == commandSpecial && info >> 4 == specialPatternDelay && !delaySet) {
                delay = info & 0x0F;
                delaySet = true;
            }
        }
        seconds_ += double(speed_ ? speed_ : 256) * (1 + delay) * 2.5 / tempo_;
    }
    double seconds() const { return seconds_; }

private:
    unsigned speed_, tempo_;
    double seconds_ = 0;
};

Finding finding(std::string kind, std::string command = "", std::string about = "", int subject = 0) {
    Finding f;
    f.kind = std::move(kind);
    f.command = std::move(command);
    f.about = std::move(about);
    f.subject = subject;
    return f;
}

// A finding with where it sorts: findings about the whole module first, in
// the order they are made; then by the first case's row in the pass and its
// channel, a row's own findings (a row left open) before its entries'.
struct Ranked {
    Finding finding;
    bool placed;
    std::size_t sequence;
};

}  // namespace

std::vector<Finding> compatibilityReport(const ModuleInfo& m, const SongScan& scan) {
    std::map<int, Tally> commands, silentChannels, adlibChannels, samplesUsed, defaultVolumes;
    Tally rowsPastEnd, tempoFromA, speedZero, breakRows, loudVolumes, pastOrderCount;
    std::set<int> ordersPastCount;
    uint64_t framesPastCount = 0;
    std::array<int, 32> instrumentOf{};
    PatternEnds patternEnds(scan);
    TrackerClock trackerClock(m.speed, m.tempo);
    const int loaded = std::min<int>(int(m.instruments.size()), instrumentSlots);
    const uint64_t passEnd = scan.firstPassFrames();

    for (std::size_t i = 0; i < scan.rows.size(); ++i) {
        const PlayedRow& at = scan.rows[i];
        PackedRow row = readPackedRow(scan.patternBlock, at.start, at.limit);
        const PatternBytes& bytes = patternEnds.of(at.pattern);
        SongPlace whole{at.order, at.pattern, at.row, 0};
        if (bytes.openRow >= 0 && at.row < patternRows && row.end > *bytes.end)
            rowsPastEnd.add(i, whole, false, at.pattern);
        if (at.order >= int(m.orderCount)) {
            pastOrderCount.add(i, whole, false);
            ordersPastCount.insert(at.order);
            uint64_t next = i + 1 < scan.rows.size() ? scan.rows[i + 1].frame : passEnd;
            framesPastCount += next > at.frame ? next - at.frame : 0;
        }
        trackerClock.row(row.cells, m.channelSettings);
        for (const Cell& cell : row.cells) {
            SongPlace here{at.order, at.pattern, at.row, cell.channel + 1};
            bool pastEnd = at.row >= patternRows || (bytes.end && cell.offset >= *bytes.end);
            uint8_t setting = m.channelSettings[cell.channel];
            bool note = cell.note && isNote(*cell.note);
            if (setting >= s3mFirstUnplayedChannel) {
                if (setting < adlibChannelsEnd && note) adlibChannels[cell.channel + 1].add(i, here, pastEnd);
                continue;  // the player steps over the entry
            }
            uint8_t instrument = cell.instrument.value_or(0);
            if (instrument != 0) instrumentOf[cell.channel] = instrument;
            // Instruments past the player's table play as empty ones.
            if (instrument >= 1 && instrument <= loaded && !cell.volume)
                defaultVolumes[instrument].add(i, here, pastEnd);
            if (note && cell.channel >= int(scan.activeVoices)) silentChannels[cell.channel + 1].add(i, here, pastEnd);
            if (note && instrumentOf[cell.channel] >= 1 && instrumentOf[cell.channel] <= loaded)
                samplesUsed[instrumentOf[cell.channel]].add(i, here, pastEnd);
            if (cell.volume && *cell.volume > loudestVolume) loudVolumes.add(i, here, pastEnd, *cell.volume);
            if (!cell.command || *cell.command == commandNone) continue;
            uint8_t command = *cell.command, info = cell.info.value_or(0);
            if (command >= commandCount)
                commands[unnamedKey].add(i, here, pastEnd, command);
            else if (!commandActedOn(command))
                commands[command == commandSpecial ? specialKey + (info >> 4) : command].add(i, here, pastEnd, info);
            if (command == commandSpeed && info >= firstTempoInfo) tempoFromA.add(i, here, pastEnd, info);
            if (command == commandSpeed && info == 0) speedZero.add(i, here, pastEnd, info);
            // The two readings agree where the high digit is 0.
            if (command == commandPatternBreak && info >= 0x10) breakRows.add(i, here, pastEnd, info);
        }
    }

    const double hereSeconds = double(passEnd) / scan.frameRate;
    const double trackerSeconds = trackerClock.seconds();
    auto timing = [&](Finding& f) {
        f.passSeconds = {hereSeconds, trackerSeconds};
        return "; the pass lasts " + lengthText(hereSeconds) + " here and about " + lengthText(trackerSeconds) +
               " as the tracker times it (an estimate from this pass's rows)";
    };

    std::vector<Ranked> report;
    auto wholeModule = [&](Finding f) { report.push_back({std::move(f), false, 0}); };
    auto placed = [&](Finding f, const Tally& t) {
        f.count = f.count ? f.count : t.count;
        f.pastPatternEnd = t.pastEnd;
        f.first = t.first;
        f.values.assign(t.values.begin(), t.values.end());
        report.push_back({std::move(f), true, t.sequence});
    };

    // The whole module.
    if (!m.stereo()) {
        Finding f = finding("mono");
        f.count = 1;
        f.values = {m.masterVolume};
        f.text = "the module is marked mono (bit 7 of the master volume, 0x" + hex(m.masterVolume) +
                 ", is clear): the tracker plays it in mono, this player in stereo with each channel on its side; "
                 "switch the module to stereo to hear there what plays here";
        wholeModule(std::move(f));
    }
    if (m.panTable) {
        std::set<int> pans;
        std::string channels;
        unsigned count = 0;
        for (std::size_t c = 0; c < m.channelSettings.size(); ++c) {
            uint8_t setting = m.channelSettings[c], stored = (*m.panTable)[c];
            if (setting >= s3mFirstUnplayedChannel || !(stored & panGiven)) continue;
            int pan = stored & 0x0F;
            if (pan == (setting < s3mFirstRightChannel ? leftPan : rightPan)) continue;
            pans.insert(pan);
            if (count++ < 8) channels += (count > 1 ? ", " : "") + std::to_string(c + 1) + " at " + std::to_string(pan);
        }
        if (count) {
            Finding f = finding("pan-table");
            f.count = count;
            f.values.assign(pans.begin(), pans.end());
            f.text = "the module's pan table is not played: it places " + times(count, "channel") + " (" + channels +
                     (count > 8 ? ", ..." : "") +
                     " of 0 to 15), which play here at 3 or 12 by their side; choose each channel's side instead";
            wholeModule(std::move(f));
        }
    }
    if (m.tempo < 3) {
        Finding f = finding("header-tempo");
        f.count = 1;
        f.values = {m.tempo};
        f.text = "the header's tempo " + std::to_string(m.tempo) + " is below 3: played at 125; set a tempo from 32";
        wholeModule(std::move(f));
    }
    if (scan.patternBlockBytes > patternBufferRoom) {
        Finding f = finding("pattern-block");
        f.count = 1;
        f.text = "the pattern block is " + std::to_string(scan.patternBlockBytes) +
                 " bytes, beyond the 0x7F00 in the launcher's 64 KB: on DOS it takes " +
                 std::to_string(scan.patternBlockBytes - patternBufferRoom) +
                 " bytes more memory, which the child then lacks; use fewer or emptier patterns";
        wholeModule(std::move(f));
    }
    if (m.orderCount > orderSlots || m.instrumentCount > instrumentSlots || m.patternCount > patternSlots) {
        Finding f = finding("table-limits");
        f.count = 1;
        f.text = "the module has more orders, instruments or patterns (" + std::to_string(m.orderCount) + ", " +
                 std::to_string(m.instrumentCount) + ", " + std::to_string(m.patternCount) +
                 ") than the player holds (" + std::to_string(orderSlots) + ", " + std::to_string(instrumentSlots) +
                 ", " + std::to_string(patternSlots) + "): the rest is not loaded";
        wholeModule(std::move(f));
    }

    // Along the pass.
    if (pastOrderCount.count) {
        Finding f = finding("orders-past-count");
        f.count = unsigned(ordersPastCount.size());
        double added = double(framesPastCount) / scan.frameRate;
        f.addedSeconds = added;
        f.text = "the order list has no end marker (0xFF) in its " + times(m.orderCount, "stored entry") +
                 ": the player goes on through its table of " + std::to_string(orderSlots) +
                 " orders, whose entries past the stored ones hold pattern 0, so " +
                 times(f.count, "order") + " play past the stored count and add " + tools::minutesAndSeconds(added) +
                 " to the pass, first at " + place(*pastOrderCount.first) + "; end the order list with 0xFF";
        placed(std::move(f), pastOrderCount);
    }
    if (rowsPastEnd.count) {
        Finding f = finding("row-past-pattern");
        std::string open;
        std::size_t n = 0;
        for (int pattern : rowsPastEnd.values)
            if (n++ < 8) open += (n > 1 ? ", " : "") + std::to_string(pattern) + " row " +
                                 std::to_string(patternEnds.of(pattern).openRow);
        if (n > 8) open += " and " + std::to_string(n - 8) + " more";
        bool one = n == 1;
        f.text = std::string(one ? "a pattern does not close a row within its length (pattern "
                                 : (times(unsigned(n), "pattern") + " do not close a row within their length (patterns ")) +
                 open + "): the player reads on into the bytes after " + (one ? "it" : "them") +
                 ", which play as notes and commands (the findings read from bytes past a pattern's end) in " +
                 cases(rowsPastEnd, "row") + "; save the module again with the tracker";
        placed(std::move(f), rowsPastEnd);
    }
    for (const auto& [key, t] : commands) {
        Finding f = finding("command");
        std::string values;
        CommandText what;
        if (key >= specialKey && key < unnamedKey) {
            int sub = key - specialKey;
            char name[16];
            std::snprintf(name, sizeof name, "S%Xx", unsigned(sub));
            f.command = name;
            what = specialText(sub);
            values = valueList(t.values, [](int v) { return "S" + hex(unsigned(v)); });
        } else if (key < commandCount) {
            f.command = std::string(1, commandLetter(uint8_t(key)));
            what = commandText(uint8_t(key));
            values = valueList(t.values, [&](int v) { return f.command + hex(unsigned(v)); });
        } else {
            f.command = "#";
            bool one = t.values.size() == 1;
            f.text = valueList(t.values, [](int v) { return "#" + std::to_string(v); }) +
                     (one ? " (a command number that no letter stands for) is"
                          : " (command numbers that no letter stands for) are") +
                     " not acted on: " + cases(t, "time") +
                     "; such numbers come from bytes that are not a pattern's rows: save the module again with the "
                     "tracker";
            placed(std::move(f), t);
            continue;
        }
        f.text = f.command + (*what.name ? std::string(" (") + what.name + ")" : "") + " is not acted on: " + values +
                 "; " + cases(t, "time");
        if (timesThePass(key)) f.text += timing(f);
        f.text += std::string("; ") + what.advice;
        // The tempo that A would set for the first T that can give one.
        auto tempo = t.values.lower_bound(firstTempoInfo);
        if (key == commandTempo && tempo != t.values.end())
            f.text += " (A" + hex(unsigned(*tempo)) + " for T" + hex(unsigned(*tempo)) + ")";
        placed(std::move(f), t);
    }
    if (tempoFromA.count) {
        Finding f = finding("speed-as-tempo", "A");
        f.text = "A from 0x20 sets the tempo here, where the tracker sets the speed: " +
                 valueList(tempoFromA.values, [](int v) { return "A" + hex(unsigned(v)); }) + "; " +
                 cases(tempoFromA, "time") + timing(f) + "; keep A below 0x20 for speeds";
        placed(std::move(f), tempoFromA);
    }
    if (speedZero.count) {
        Finding f = finding("speed-zero", "A");
        f.text = "A00 sets the speed to 0 here, so that every row lasts 256 ticks until the next speed, where the "
                 "tracker keeps the speed it had: " +
                 cases(speedZero, "time") + timing(f) + "; leave A00 out";
        placed(std::move(f), speedZero);
    }
    if (breakRows.count) {
        Finding f = finding("break-row", "C");
        std::string rows = valueList(breakRows.values, [](int v) {
            int here = v, there = (v >> 4) * 10 + (v & 0x0F);
            return "C" + hex(unsigned(v)) + " to row " + std::to_string(here) +
                   (here >= patternRows ? " (past the pattern's 64 rows: the bytes after it play as rows)" : "") +
                   " here, row " + std::to_string(there) + " there";
        });
        f.text = "C reads its row as a plain number here and as two decimal digits in the tracker: " + rows + "; " +
                 cases(breakRows, "time") + "; write the row this player should go to in hex (C0A for row 10)";
        placed(std::move(f), breakRows);
    }
    if (loudVolumes.count) {
        Finding f = finding("volume-above-64");
        f.text = "volume bytes above 64 play at 64: " +
                 valueList(loudVolumes.values, [](int v) { return std::to_string(v); }) + "; " +
                 cases(loudVolumes, "time") + "; set volumes from 0 to 64";
        placed(std::move(f), loudVolumes);
    }
    for (const auto& [channel, t] : silentChannels) {
        Finding f = finding("channel-without-voice", "", "channel", channel);
        f.text = "channel " + std::to_string(channel) + " has no voice (the card plays " +
                 std::to_string(scan.activeVoices) + "): " + cases(t, "note") +
                 ", not heard; move the part to a channel up to 15";
        placed(std::move(f), t);
    }
    for (const auto& [channel, t] : adlibChannels) {
        Finding f = finding("adlib-channel", "", "channel", channel);
        f.text = "channel " + std::to_string(channel) + " is an AdLib channel, which is not played: " +
                 cases(t, "note") + ", not heard; use a sample on a channel up to 15";
        placed(std::move(f), t);
    }
    for (const auto& [number, t] : samplesUsed) {
        const SampleInfo& s = m.instruments[std::size_t(number - 1)];
        std::string label = sampleLabel(s);
        if (s.type != s3mTypeSample) {
            if (s.type >= 2) {
                Finding f = finding("adlib-instrument", "", "sample", number);
                f.text = label + " is an AdLib instrument, which is not played: " + cases(t, "note") +
                         "; use a sample";
                placed(std::move(f), t);
            }
            continue;
        }
        if (s.flags & (sampleStereoFlag | sampleSixteenBitFlag)) {
            const char* format = s.flags & sampleSixteenBitFlag
                                     ? (s.flags & sampleStereoFlag ? "16-bit stereo" : "16-bit")
                                     : "stereo";
            Finding f = finding("sample-format", "", "sample", number);
            f.text = label + " is " + format + ", played as 8-bit mono (each byte a point): " + cases(t, "note") +
                     "; save the sample as 8-bit mono";
            placed(std::move(f), t);
        }
        if ((s.loopEnd & 0xFFFF) != 0 && !(s.flags & sampleLoopFlag)) {
            Finding f = finding("loop-without-flag", "", "sample", number);
            f.text = label + " loops because its loop end is set, although its loop flag is off: " +
                     cases(t, "note") + "; clear the loop end of a one-shot sample";
            placed(std::move(f), t);
        }
        if (s.length > 0xFFFF || s.loopBegin > 0xFFFF || s.loopEnd > 0xFFFF || s.middleCRate > 0xFFFF ||
            s.dataParagraph > 0xFFFF) {
            Finding f = finding("sample-fields-cut", "", "sample", number);
            f.text = label + " has a length, loop point, rate or position beyond 16 bits, of which only the low 16 " +
                     "bits are taken: " + cases(t, "note") + "; shorten the sample, keep its rate below 65,536 Hz";
            placed(std::move(f), t);
        }
    }
    for (const auto& [number, t] : defaultVolumes) {
        const SampleInfo& s = m.instruments[std::size_t(number - 1)];
        if (s.type != s3mTypeSample || s.volume <= loudestVolume) continue;
        Finding f = finding("sample-volume-above-64", "", "sample", number);
        Tally withVolume = t;
        withVolume.values = {s.volume};
        f.text = sampleLabel(s) + "'s volume " + std::to_string(s.volume) + " is above 64 and plays at 64: " +
                 cases(t, "time") + " taken; set its volume from 0 to 64";
        placed(std::move(f), withVolume);
    }

    std::stable_sort(report.begin(), report.end(), [](const Ranked& a, const Ranked& b) {
        auto key = [](const Ranked& r) {
            return std::make_tuple(r.placed, r.sequence, r.finding.first ? r.finding.first->channel : 0);
        };
        return key(a) < key(b);
    });
    std::vector<Finding> findings;
    for (Ranked& r : report) findings.push_back(std::move(r.finding));
    return findings;
}

}  // namespace render
