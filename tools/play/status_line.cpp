/*
 * Turns a snapshot of the player's state into one line of text. Fields are first gathered in the
 * order they are read from left to right, those with empty text being dropped. They are then tried
 * one by one in order of rank, and the whole line is joined again after each try to see whether it
 * still fits. Rank thus decides what survives, while the place in the vector decides where it
 * stands.
 */
#include "tools/play/status_line.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tools/common/clock.h"
#include "tools/common/channel_list.h"

namespace play {

namespace {

struct Field {
    std::string text;
    std::string shortText;  // in place of the text where that does not fit; may be empty
    int rank;               // 0 is kept longest
    bool joined = false;    // follows the field before it after one space, and only with it
    bool shown = false;
    bool useShort = false;
};

// The fields a narrower terminal leaves out first come last.
enum Rank { prompt, note, state, time, channels, gain, length, file, order, row, pass, pattern, bar };

std::string plural(unsigned count, const char* what) { return std::to_string(count) + " " + what; }

// Channels the module does not play count neither as muted nor as heard. With played 0xF and heard
// 0x1, three are muted and one is heard, so the field is a "solo" with "1 heard" as its short
// form; a tie gives "mute". With nothing muted the empty field is dropped by add().
Field channelField(const Status& s) {
    uint32_t muted = s.played & ~s.heard, heard = s.played & s.heard;
    if (muted == 0) return {};
    if (heard == 0) return {"all muted", "", channels};
    // Whichever list is the shorter: those left out, or those still heard.
    if (std::popcount(heard) < std::popcount(muted))
        return {"solo " + tools::channelRanges(heard, ","), plural(unsigned(std::popcount(heard)), "heard"), channels};
    return {"mute " + tools::channelRanges(muted, ","), plural(unsigned(std::popcount(muted)), "muted"), channels};
}

std::string joinShown(const std::vector<Field>& fields) {
    std::string line;
    bool previousShown = false;
    for (const Field& f : fields) {
        if (f.shown && !(f.joined && !previousShown)) {
            if (!line.empty()) line += f.joined ? " " : "  ";
            line += f.useShort ? f.shortText : f.text;
        }
        previousShown = f.shown;
    }
    return line;
}

}  // namespace

unsigned orderPositions(std::span<const uint8_t> orders) {
    constexpr unsigned playerTable = 256;
    for (std::size_t i = 0; i < orders.size() && i < playerTable; ++i)
        if (orders[i] == 0xFF) return unsigned(i);
    return playerTable;
}

std::string statusLine(const Status& s, int columns) {
    std::vector<Field> fields;
    auto add = [&](Field f) {
        if (!f.text.empty()) fields.push_back(std::move(f));
    };
    bool known = s.order >= 0;
    if (s.files > 1) {
        std::string number = std::to_string(s.file) + "/" + std::to_string(s.files);
        add({number + " " + s.fileName, number, file});
    }
    add({"order " + (known ? std::to_string(s.order) : "-") + "/" + std::to_string(s.orders), "", order});
    add({"pattern " + (known ? std::to_string(s.pattern) : "-"), "", pattern});
    add({"row " + (known ? std::to_string(s.row) : "-"), "", row});
    add({tools::minutesAndSeconds(s.seconds), "", time});
    if (s.length > 0) {
        add({"/ " + tools::minutesAndSeconds(s.length), "", length, true});
        constexpr int width = 20;
        // The clamp keeps `width - filled` from going below 0, which would turn into a huge string
        // size. The fraction is cut off, not rounded: 42 s of 201 s gives 4.18, so 4 marks and 16
        // dots.
        int filled = int(std::clamp(s.seconds / s.length, 0.0, 1.0) * width);
        add({"[" + std::string(std::size_t(filled), '#') + std::string(std::size_t(width - filled), '.') + "]", "", bar});
    }
    if (s.pass > 1) add({"pass " + std::to_string(s.pass), "", pass});
    // A fade hides both "loop" and "paused"; without one the two may stand together, and "loop" is
    // tried first.
    if (s.looping && !s.fading) add({"loop", "", state});
    if (s.fading) add({"fading", "", state});
    else if (s.paused) add({"paused", "", state});
    // Rounded before the test, so 0.04 dB shows nothing; 20 tenths print as "+2 dB", -15 as "-1.5
    // dB".
    if (long tenths = std::lround(s.gainDb * 10); tenths != 0) {
        char text[32];
        std::snprintf(text, sizeof text, tenths % 10 ? "%+.1f dB" : "%+.0f dB", double(tenths) / 10);
        add({text, "", gain});
    }
    add(channelField(s));
    add({s.prompt, "", prompt});
    add({s.note, "", note});

    std::size_t limit = columns > 0 ? std::size_t(columns - 1) : SIZE_MAX;
    std::vector<std::size_t> byRank(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) byRank[i] = i;
    // Only indices are sorted, as joined fields depend on their neighbours in `fields`.
    std::stable_sort(byRank.begin(), byRank.end(), [&](auto a, auto b) { return fields[a].rank < fields[b].rank; });
    for (std::size_t i : byRank) {
        Field& f = fields[i];
        // The length relies on the time having been decided already, which its lower rank number
        // ensures.
        if (f.joined && (i == 0 || !fields[i - 1].shown)) continue;
        f.shown = true;
        // A field that fails does not end the loop: a shorter one of a later rank may still fit.
        if (joinShown(fields).size() <= limit) continue;
        f.useShort = !f.shortText.empty();
        f.shown = f.useShort && joinShown(fields).size() <= limit;
    }
    std::string line = joinShown(fields);
    if (line.size() > limit) line.resize(limit);
    return line;
}

}  // namespace play
