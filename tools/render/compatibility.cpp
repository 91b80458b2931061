#include "tools/render/compatibility.h"

#include <algorithm>
#include <map>

#include "launcher/layout.h"
#include "loader/s3m_format.h"
#include "player/player_data.h"
#include "sequencer/command_list.h"

namespace render {

namespace {

// What the tracker does with the commands the player leaves alone.
const char* commandName(char letter) {
    switch (letter) {
    case 'G': return "tone portamento";
    case 'I': return "tremor";
    case 'K': return "vibrato and volume slide";
    case 'L': return "tone portamento and volume slide";
    case 'M': return "channel volume";
    case 'N': return "channel volume slide";
    case 'P': return "panning slide";
    case 'Q': return "retrigger";
    case 'R': return "tremolo";
    case 'S': return "special";
    case 'T': return "tempo";
    case 'U': return "fine vibrato";
    case 'V': return "global volume";
    case 'W': return "global volume slide";
    case 'X': return "panning";
    case 'Y': return "panbrello";
    case 'Z': return "MIDI macro";
    default: return "";
    }
}

constexpr uint8_t loopFlag = 0x01, stereoFlag = 0x02, sixteenBitFlag = 0x04;
constexpr uint8_t adlibChannelsEnd = 32;  // settings 16..31: the AdLib's channels
// What the launcher's 64 KB block holds behind the pattern buffer's start.
constexpr uint32_t patternBufferRoom = uint32_t(launcherBlockParagraphs - patternBufferParagraphs) * 16;

std::string place(const SongPlace& p) {
    return "order " + std::to_string(p.order) + " (pattern " + std::to_string(p.pattern) + "), row " +
           std::to_string(p.row) + (p.channel ? ", channel " + std::to_string(p.channel) : "");
}

// Counts cases and keeps the first.
struct Tally {
    unsigned count = 0;
    std::optional<SongPlace> first;
    void add(const SongPlace& p) {
        if (count++ == 0) first = p;
    }
};

std::string times(unsigned n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

std::string firstAt(const Tally& t) { return t.first ? ", first at " + place(*t.first) : ""; }

std::string sampleLabel(const ModuleInfo& m, int number) {
    const std::string& name = m.instruments[std::size_t(number - 1)].name;
    return "sample " + std::to_string(number) + (name.empty() ? "" : " \"" + name + "\"");
}

bool isNote(uint8_t noteByte) { return noteByte < s3mNoteCut && (noteByte >> 4) * 12 + (noteByte & 0x0F) < noteCount; }

}  // namespace

std::vector<Finding> compatibilityReport(const ModuleInfo& m, const SongScan& scan) {
    std::map<int, Tally> commands;
    Tally tempoFromA;
    std::map<int, Tally> silentChannels, adlibChannels, samplesUsed, patternsPastEnd;
    std::array<int, 32> instrumentOf{};

    for (const RowPlayed& at : scan.rows) {
        if (at.order < 0) continue;
        int pattern = std::size_t(at.order) < m.orders.size() ? m.orders[std::size_t(at.order)] : 0;
        if (pattern >= int(m.patterns.size())) continue;  // plays as an empty pattern
        const PatternInfo& p = m.patterns[std::size_t(pattern)];
        if (p.rowPastEnd >= 0 && at.row >= p.rowPastEnd) patternsPastEnd[pattern].add({at.order, pattern, at.row, 0});
        for (const Cell& cell : p.rows[std::size_t(at.row)]) {
            SongPlace here{at.order, pattern, at.row, cell.channel + 1};
            uint8_t setting = m.channelSettings[cell.channel];
            bool note = cell.note && isNote(*cell.note);
            if (setting >= s3mFirstUnplayedChannel) {
                if (setting < adlibChannelsEnd && note) adlibChannels[cell.channel + 1].add(here);
                continue;  // the player steps over the entry
            }
            if (cell.instrument && *cell.instrument != 0) instrumentOf[cell.channel] = *cell.instrument;
            if (note && cell.channel >= int(scan.activeVoices)) silentChannels[cell.channel + 1].add(here);
            // Instruments past the player's table play as empty ones.
            int loaded = std::min<int>(int(m.instruments.size()), instrumentSlots);
            if (note && instrumentOf[cell.channel] >= 1 && instrumentOf[cell.channel] <= loaded)
                samplesUsed[instrumentOf[cell.channel]].add(here);
            if (cell.command && *cell.command != 0) {
                uint8_t command = *cell.command;
                if (!commandActedOn(command)) commands[command].add(here);
                if (command == commandSpeed && cell.info && *cell.info >= firstTempoInfo) tempoFromA.add(here);
            }
        }
    }

    std::vector<Finding> report;
    for (const auto& [number, t] : commands) {
        // Numbers past Z name no command of the format.
        bool named = number < commandCount;
        std::string letter = named ? std::string(1, commandLetter(uint8_t(number))) : "#" + std::to_string(number);
        std::string name = named ? commandName(letter[0]) : "";
        report.push_back({"command", letter, "", 0, t.count, t.first,
                          letter + (name.empty() ? "" : " (" + name + ")") + " is not acted on: " +
                              times(t.count, "time") + firstAt(t)});
    }
    if (tempoFromA.count)
        report.push_back({"speed-as-tempo", "A", "", 0, tempoFromA.count, tempoFromA.first,
                          "A with a value from 0x20 sets the tempo here, where the tracker sets the speed: " +
                              times(tempoFromA.count, "time") + firstAt(tempoFromA)});
    for (const auto& [pattern, t] : patternsPastEnd)
        report.push_back({"row-past-pattern", "", "pattern", pattern, t.count, t.first,
                          "pattern " + std::to_string(pattern) + " does not close row " +
                              std::to_string(m.patterns[std::size_t(pattern)].rowPastEnd) +
                              " within its length: the player reads on into the bytes after it, " +
                              times(t.count, "row") + " so played" + firstAt(t)});
    for (const auto& [channel, t] : silentChannels)
        report.push_back({"channel-without-voice", "", "channel", channel, t.count, t.first,
                          "channel " + std::to_string(channel) + " has no voice (the card plays " +
                              std::to_string(scan.activeVoices) + "): " + times(t.count, "note") +
                              " not heard" + firstAt(t)});
    for (const auto& [channel, t] : adlibChannels)
        report.push_back({"adlib-channel", "", "channel", channel, t.count, t.first,
                          "channel " + std::to_string(channel) + " is an AdLib channel, which is not played: " +
                              times(t.count, "note") + " not heard" + firstAt(t)});
    for (const auto& [number, t] : samplesUsed) {
        const SampleInfo& s = m.instruments[std::size_t(number - 1)];
        std::string label = sampleLabel(m, number);
        if (s.type != s3mTypeSample) {
            if (s.type >= 2)
                report.push_back({"adlib-instrument", "", "sample", number, t.count, t.first,
                                  label + " is an AdLib instrument, which is not played: " +
                                      times(t.count, "note") + firstAt(t)});
            continue;
        }
        if (s.flags & (stereoFlag | sixteenBitFlag)) {
            const char* format =
                s.flags & sixteenBitFlag ? (s.flags & stereoFlag ? "16-bit stereo" : "16-bit") : "stereo";
            report.push_back({"sample-format", "", "sample", number, t.count, t.first,
                              label + " is " + format + ", played as 8-bit mono (each byte a point): " +
                                  times(t.count, "note") + firstAt(t)});
        }
        if ((s.loopEnd & 0xFFFF) != 0 && !(s.flags & loopFlag))
            report.push_back({"loop-without-flag", "", "sample", number, t.count, t.first,
                              label + " loops because its loop end is set, although its loop flag is off: " +
                                  times(t.count, "note") + firstAt(t)});
        if (s.length > 0xFFFF || s.loopBegin > 0xFFFF || s.loopEnd > 0xFFFF || s.middleCRate > 0xFFFF ||
            s.dataParagraph > 0xFFFF)
            report.push_back({"sample-fields-cut", "", "sample", number, t.count, t.first,
                              label + " has a length, loop point, rate or position beyond 16 bits, of which " +
                                  "only the low 16 bits are taken: " + times(t.count, "note") + firstAt(t)});
    }
    if (m.tempo < 3)
        report.push_back({"header-tempo", "", "", 0, 1, std::nullopt,
                          "the header's tempo " + std::to_string(m.tempo) + " is below 3: played at 125"});
    if (scan.patternBlockBytes > patternBufferRoom)
        report.push_back({"pattern-block", "", "", 0, 1, std::nullopt,
                          "the pattern block is " + std::to_string(scan.patternBlockBytes) +
                              " bytes, beyond the 0x7F00 in the launcher's 64 KB: on DOS it takes " +
                              std::to_string(scan.patternBlockBytes - patternBufferRoom) +
                              " bytes more memory, which the child then lacks"});
    if (m.orderCount > orderSlots || m.instrumentCount > instrumentSlots || m.patternCount > patternSlots)
        report.push_back({"table-limits", "", "", 0, 1, std::nullopt,
                          "the module has more orders, instruments or patterns than the player holds (" +
                              std::to_string(orderSlots) + ", " + std::to_string(instrumentSlots) + ", " +
                              std::to_string(patternSlots) + "): the rest is not loaded"});
    return report;
}

}  // namespace render
