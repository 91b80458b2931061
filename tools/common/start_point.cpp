/*
 * Reads the start options and plays the song on to the place they name. The parsers serve twice:
 * as validators while the command line is parsed, and again in seekToStart(), which works from the
 * text kept in StartOptions. findMusic() first settles what bounds the music, passes or seconds,
 * then seeks within that bound and works out the span from the frame where the song came to stand.
 * A start that is not reached is no failure; it yields a note and a place to begin from.
 */
#include "tools/common/start_point.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "tools/common/clock.h"

namespace tools {

namespace {

// A day of music is more than any tool plays.
constexpr double longestSeek = 86400;

#if defined(__cpp_lib_to_chars)
std::optional<double> parseSeconds(std::string_view text) {
    double value = 0;
    auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    // Written as !(value >= 0) so that NaN, which from_chars can read, is refused too. Infinity
    // gets through here and fails the upper bounds in parseTime().
    if (text.empty() || status != std::errc() || end != text.data() + text.size() || !(value >= 0)) return std::nullopt;
    return value;
}
#else
// A C++ library without from_chars for floating point (Emscripten's): the
// same fixed form, digits with at most one point among them, read by strtod
// in the "C" locale that such a program runs in.
std::optional<double> parseSeconds(std::string_view text) {
    // A minus is let through the form check, so that "-0" is taken and "-5" refused by its value,
    // as with from_chars above.
    const std::size_t sign = !text.empty() && text[0] == '-';
    std::size_t digits = 0, points = 0;
    for (char c : text.substr(sign)) {
        if (c == '.') ++points;
        else if (c >= '0' && c <= '9') ++digits;
        else return std::nullopt;
    }
    if (digits == 0 || points > 1) return std::nullopt;
    const double value = std::strtod(std::string(text).c_str(), nullptr);
    if (!(value >= 0)) return std::nullopt;
    return value;
}
#endif

std::optional<int> parseWhole(std::string_view text, int most) {
    int value = 0;
    auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || status != std::errc() || end != text.data() + text.size() || value < 0 || value > most)
        return std::nullopt;
    return value;
}

template <typename Parse>
CLI::Validator checkedBy(Parse parse) {
    // Only whether a result came back matters here; the value is dropped and the option keeps its
    // text.
    return CLI::Validator(
        [parse](std::string& text) {
            std::string error;
            return parse(text, &error) ? std::string() : error;
        },
        "");
}

}  // namespace

std::optional<double> parseTime(std::string_view text, std::string* error) {
    std::optional<double> seconds;
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        seconds = parseSeconds(text);
    } else {
        auto minutes = parseWhole(text.substr(0, colon), int(longestSeek / 60));
        auto rest = parseSeconds(text.substr(colon + 1));
        // Two digits of seconds, as a clock shows them.
        bool clockForm = colon + 3 <= text.size() && (colon + 3 == text.size() || text[colon + 3] == '.');
        // "1:15.5" gives 60 + 15.5 = 75.5; "1:5" and "1:150" fail the clock form, and "1:60" the
        // limit of 60. "1440:01" passes here, but its 86401 seconds are over the limit tested
        // next.
        if (minutes && rest && *rest < 60 && clockForm) seconds = *minutes * 60 + *rest;
    }
    if (!seconds || *seconds > longestSeek) {
        *error = "'" + std::string(text) + "' is not a time: give seconds (75.5) or m:ss (1:15.5)";
        return std::nullopt;
    }
    return seconds;
}

std::optional<RowPlace> parseRowPlace(std::string_view text, std::string* error) {
    std::size_t colon = text.find(':');
    // Without a colon, substr(0, npos) is the whole text. The row is then -1, which parseWhole()
    // cannot return, so it never stands for a typed row.
    auto order = parseWhole(text.substr(0, colon), orderSlots - 1);
    auto row = colon == std::string_view::npos ? std::optional<int>(-1) : parseWhole(text.substr(colon + 1), lastRow);
    if (!order || !row) {
        *error = "'" + std::string(text) + "' is not ORDER[:ROW]: an order from 0 to 255 and a row from 0 to 63";
        return std::nullopt;
    }
    return RowPlace{*order, *row};
}

void addStartOptions(CLI::App& app, StartOptions& o) {
    auto* seek = app.add_option("--seek", o.seek, "begin at TIME in the song: seconds, or m:ss")
                     ->check(checkedBy(parseTime))
                     ->type_name("TIME");
    app.add_option("--start", o.start,
                   "begin where the song first plays ORDER of the order list (numbered from 0), or its ROW")
        ->check(checkedBy(parseRowPlace))
        ->type_name("ORDER[:ROW]")
        ->excludes(seek);
}

StartResult seekToStart(host::Playback& song, const StartOptions& o, const host::MusicEnd& end) {
    std::string error;
    StartResult result;
    // Reads the song's present position, so it tells where the music ends only once a seek has run
    // into that end.
    auto endsAt = [&] { return tools::minutesSecondsAndTenths(double(song.frames()) / song.frameRate()); };
    if (!o.seek.empty()) {
        double seconds = parseTime(o.seek, &error).value_or(0);
        if (!song.seek(uint64_t(std::llround(seconds * song.frameRate())), end))
            result.note = "--seek " + o.seek + " is past the end of the music, which ends at " + endsAt() +
                          "; beginning there";
    } else if (!o.start.empty()) {
        RowPlace place = parseRowPlace(o.start, &error).value_or(RowPlace{0, 0});
        const std::string asked = "order " + std::to_string(place.order) +
                                  (place.row < 0 ? "" : " row " + std::to_string(place.row));
        // Music without an end (--seconds, --forever) would look for ever
        // for a row the song never reads: a row first read after the second
        // pass is not worth the wait, and the music then begins at the start.
        host::MusicEnd search = end;
        if (search.passes == 0) search.passes = 2;
        if (!song.seekRow(place.order, place.row, search)) {
            // Tests the caller's bound, not `search`: where passes do not bound the music,
            // stopping after two of them is no real end, so the song goes back to frame 0.
            // Otherwise it stays at its end.
            if (end.passes == 0) {
                song.seek(0, end);
                result.note = "--start " + o.start + ": the song does not come to " + asked +
                              " in two passes; beginning at its start";
            } else {
                result.note = "--start " + o.start + ": the music ends at " + endsAt() + " without playing " +
                              asked + "; beginning there";
            }
        }
    }
    result.frame = song.frames();
    return result;
}

MusicSpan findMusic(host::Playback& song, const MusicAsked& asked) {
    MusicSpan span;
    span.bySeconds = asked.seconds > 0;
    span.passes = asked.passes;
    // By seconds, neither passes nor frames bound the search, since the length is counted from a
    // start not yet known.
    const host::MusicEnd end{span.bySeconds ? 0 : asked.passes, span.bySeconds ? UINT64_MAX : asked.passesEnd};
    StartResult begin = seekToStart(song, asked.start, end);
    span.first = begin.frame;
    // At 44100 frames a second, a start at frame 1000 and 2 seconds of music would give an end of
    // 89200.
    span.end = span.bySeconds ? begin.frame + uint64_t(std::llround(asked.seconds * song.frameRate())) : end.frames;
    span.note = std::move(begin.note);
    return span;
}

}  // namespace tools
