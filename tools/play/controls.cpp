/*
 * Turns keys into commands, remembering an unfinished channel run between calls to press(). The
 * run's state is three fields: solo, two digits awaited, and the first digit typed;
 * channelAction() completes a run and endRun() clears it, while prompt() only reads it. Apart from
 * that state, keyNamed() makes the keys from names and keysLine() lays out the key list in pages.
 */
#include "tools/play/controls.h"

#include <array>
#include <utility>
#include <vector>

namespace play {

namespace {

// What `h` lists, in this order, each entry kept whole on a line.
constexpr std::array keyList = {
    "space pause",  "q quit",       "n/p file",          "left/right order", "up/down 10 s",
    "j/k 1 s",      "Home start",   "l loop",            "1-9 0 mute 1-10",  "c01-c32 mute any",
    "s+channel solo", "u all heard", "+/- gain",         "m meters",         "r rows",
    "i facts",      "h keys",
};

bool isDigit(const Key& key) { return key.name == KeyName::character && key.character >= '0' && key.character <= '9'; }

}  // namespace

void Controls::endRun() {
    solo_ = twoDigits_ = false;
    // -1 stands for no digit yet, since 0 is a valid first digit, as in c05.
    firstDigit_ = -1;
}

std::optional<Action> Controls::channelAction(int channel) {
    // Built before endRun(), which clears the `solo_` that chooses the kind.
    Action command{solo_ ? Action::soloChannel : Action::toggleChannel, channel};
    endRun();
    if (channel < 1 || channel > 32) return Action{Action::noChannel, channel};
    return command;
}

std::optional<Action> Controls::press(Key key) {
    const bool digit = isDigit(key);
    const int value = digit ? key.character - '0' : -1;
    if (twoDigits_ && digit) {
        // After c and 1, a 2 gives 1 * 10 + 2, channel 12; 3 then 3 gives 33, which
        // channelAction() turns into noChannel.
        if (firstDigit_ >= 0) return channelAction(firstDigit_ * 10 + value);
        // Channels 40 and up do not exist: a digit no number of two begins
        // with is the channel alone.
        if (value >= 4) return channelAction(value);
        firstDigit_ = value;
        return std::nullopt;
    }
    // After s alone one digit is enough, with 0 meaning channel 10; once c has followed, the
    // branch above takes the digits.
    if (solo_ && !twoDigits_ && digit) return channelAction(value == 0 ? 10 : value);
    // `solo_` stays set, so that s, c, 1, 2 solos channel 12 instead of toggling it.
    if (solo_ && !twoDigits_ && key == Key{KeyName::character, 'c'}) {
        twoDigits_ = true;
        return std::nullopt;
    }
    // Keys that get here do not continue the run. It is noted and cleared first, so that Esc only
    // cancels it, while another key goes on to its own command: c, 1, n drops the run and asks for
    // the next file.
    const bool inRun = solo_ || twoDigits_;
    endRun();
    if (inRun && key.name == KeyName::escape) return std::nullopt;

    switch (key.name) {
    case KeyName::escape: return Action{Action::quit};
    case KeyName::left: return Action{Action::previousOrder};
    case KeyName::right: return Action{Action::nextOrder};
    case KeyName::up:
    case KeyName::pageUp: return Action{Action::back};
    case KeyName::down:
    case KeyName::pageDown: return Action{Action::forward};
    case KeyName::home: return Action{Action::songStart};
    case KeyName::character: break;
    default: return std::nullopt;
    }
    if (digit) return Action{Action::toggleChannel, value == 0 ? 10 : value};
    switch (key.character) {
    case ' ': return Action{Action::pause};
    case 'q':
    case 'Q': return Action{Action::quit};
    case 'n': return Action{Action::nextFile};
    case 'p': return Action{Action::previousFile};
    case 'j': return Action{Action::backSecond};
    case 'k': return Action{Action::forwardSecond};
    case 'l': return Action{Action::loop};
    case 'c': twoDigits_ = true; return std::nullopt;
    case 's': solo_ = true; return std::nullopt;
    case 'u': return Action{Action::hearAll};
    case '+':
    case '=': return Action{Action::gainUp};
    case '-': return Action{Action::gainDown};
    case 'm': return Action{Action::meters};
    case 'r': return Action{Action::rows};
    case 'i': return Action{Action::info};
    case 'h':
    case '?': return Action{Action::help};
    default: return std::nullopt;
    }
}

std::string Controls::prompt() const {
    std::string text = solo_ ? "solo " : "";
    // Underscores mark the digits still awaited: "c__" after c, "solo c1_" after s, c, 1.
    if (twoDigits_) text += firstDigit_ < 0 ? "c__" : "c" + std::to_string(firstDigit_) + "_";
    else if (solo_) text += "_";
    return text;
}

Key keyNamed(std::string_view name) {
    static constexpr std::pair<std::string_view, KeyName> named[] = {
        {"ArrowUp", KeyName::up},     {"ArrowDown", KeyName::down},     {"ArrowLeft", KeyName::left},
        {"ArrowRight", KeyName::right}, {"Home", KeyName::home},        {"End", KeyName::end},
        {"PageUp", KeyName::pageUp},  {"PageDown", KeyName::pageDown}, {"Escape", KeyName::escape},
    };
    for (auto [text, key] : named)
        if (name == text) return {key};
    // A single printable ASCII character stands for itself; an empty name or a longer one not in
    // the table is unknown.
    if (name.size() == 1 && name[0] >= 0x20 && name[0] < 0x7F) return {KeyName::character, name[0]};
    return {KeyName::unknown};
}

std::string keysLine(int page, int columns, int* pages) {
    // 80 columns allow 79 characters; 0 or 1 means no limit, so everything lands on one line.
    const std::size_t limit = columns > 1 ? std::size_t(columns - 1) : SIZE_MAX;
    // Each page but the last says that there is more; each holds what fits.
    const std::string head = "keys: ", more = " ...";
    std::vector<std::string> lines;
    std::string line;
    for (const char* entry : keyList) {
        std::string next = line.empty() ? head + entry : line + ", " + entry;
        // Room for the " ..." is kept at every entry, as any line may turn out not to be the last.
        // An entry that is first on its line is taken whatever its length, so no page is empty.
        if (!line.empty() && next.size() + more.size() > limit) {
            lines.push_back(line + more);
            next = head + entry;
        }
        line = next;
    }
    lines.push_back(line);
    *pages = int(lines.size());
    // Pages wrap round: of 3, page 4 shows the second, and a negative page the first. The push
    // after the loop makes `*pages` at least 1, so the remainder never divides by zero.
    std::string shown = lines[std::size_t(page < 0 ? 0 : page % *pages)];
    // Only a line whose single entry is already too wide needs this cut.
    if (shown.size() > limit) shown.resize(limit);
    return shown;
}

}  // namespace play
