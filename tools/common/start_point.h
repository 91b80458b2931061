// Where muzak-play and muzak-render begin in the song: --seek TIME (seconds,
// or minutes and seconds as m:ss) or --start ORDER[:ROW] (an index into the
// order list as stored, as --info and the status line number orders, and a
// row from 0). The song is played up to there unheard, exactly as from the
// start (host::Playback::seek), and heard from there on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

#include "platform/host/playback.h"

namespace tools {

struct RowPlace {
    int order;
    int row;  // -1: whichever row of the order the song plays first
};

// "75", "75.5", "1:15", "1:15.5" as seconds; nothing (and the reason) for
// anything else, seconds of 60 and more after a colon among it.
std::optional<double> parseTime(std::string_view text, std::string* error);
// "12" (wherever the song first plays order 12) or "12:32"; orders 0..255,
// rows 0..63.
std::optional<RowPlace> parseRowPlace(std::string_view text, std::string* error);

struct StartOptions {
    std::string seek, start;  // as given; checked while parsing
    bool given() const { return !seek.empty() || !start.empty(); }
};

// --seek and --start, which exclude each other.
void addStartOptions(CLI::App& app, StartOptions& options);

// The frame the music begins at and what a tool says about it.
struct StartResult {
    uint64_t frame = 0;
    // Empty where the start was reached; else one line: the music ended
    // first, and the song stands at its end, where the fade begins.
    std::string note;
};

// Plays `song` (loaded and started) on to the start asked for, within the
// music that `end` bounds.
StartResult seekToStart(host::Playback& song, const StartOptions& options, const host::MusicEnd& end);

// The music a render takes: `seconds` of it from the start point (0: the
// start point to the end of `passes` whole passes), as the song plays it.
struct MusicAsked {
    StartOptions start;
    double seconds = 0;
    unsigned passes = 1;
    // Where those passes end, when known beforehand (a scan of the song);
    // else at most where the song would end them.
    uint64_t passesEnd = UINT64_MAX;
};
struct MusicSpan {
    uint64_t first = 0;  // card frames: where the music begins
    uint64_t end = 0;    // and the frame after its last, or a bound of it
    bool bySeconds = false;
    unsigned passes = 1;
    std::string note;  // as StartResult's
    // Where a render of it stops: after the passes, or at `end`.
    host::MusicEnd musicEnd() const { return {bySeconds ? 0 : passes, end}; }
};
// Plays `song` (loaded and started) to where the music begins.
MusicSpan findMusic(host::Playback& song, const MusicAsked& asked);

// The most the launcher's fade can add to a render: 64 display retraces at
// 70 Hz, and one to spare.
constexpr double fadeSecondsAtMost = 65 / 70.0;

}  // namespace tools
