// What in a module this player plays otherwise than the tracker it was made
// with would: commands it does not act on or reads otherwise, header fields
// it leaves out, channels without a voice, sample formats and fields it
// reads differently, an order list it plays past its end, and memory the
// module needs on DOS. Each finding counts its cases along the rows of one
// pass as they play, with the first of them and the values met.
//
// Findings about the whole module come first; then the others by where
// they first play, and a pattern that leaves a row open before the notes
// and commands read from the bytes after it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tools/render/module_info.h"
#include "tools/render/song_scan.h"

namespace render {

// Where something first happens: an order position, its pattern, the row,
// and the channel counted from 1 as trackers show it (0: the whole row).
struct SongPlace {
    int order, pattern, row, channel;
};

struct Finding {
    std::string kind;     // "command", "break-row", ... (stable names for --json)
    std::string command;  // what a command finding is about: "T", "S8x", "#132"; empty for none
    std::string about;    // "sample", "channel" or "pattern": what `subject` numbers; empty for none
    int subject = 0;
    unsigned count = 0;           // cases along the pass
    unsigned pastPatternEnd = 0;  // of them, read from bytes past a pattern's end
    std::optional<SongPlace> first;
    std::vector<int> values;  // the distinct values met, ascending
    // For findings that change the song's timing: the pass's length here and
    // as the tracker would time it, in seconds.
    std::optional<std::pair<double, double>> passSeconds;
    std::optional<double> addedSeconds;  // what orders past the list's end add to the pass
    std::string text;    // one line for a person: what happens, and what to do
    std::string advice;  // the text's last words, what to do; empty where it gives none
};

std::vector<Finding> compatibilityReport(const ModuleInfo& module, const SongScan& scan);

// A kind of finding: the report's table of them (compatibility.cpp) holds
// for each its name, what it counts, how it is found, how it is worded and
// what to do; the manual's list and the tests take them from there.
struct FindingKind {
    const char* name;    // Finding::kind, stable for --json
    const char* what;    // what it is about, in a few words
    const char* counts;  // what Finding::count counts
    // What to do, the text's last words; nullptr where the finding words
    // it itself (a command's, from the command's own advice) or has none.
    const char* advice;
};

// Every kind, in the order the report gives findings of equal place: those
// about the whole module first.
std::span<const FindingKind> findingKinds();

}  // namespace render
