/*
 * Turns key presses into commands for the player. A channel run such as c12 spans several presses,
 * so its state is kept between calls: press returns nothing while the run is incomplete, and
 * channelAction ends it once the number is whole. The prompt is built from the same state.
 */
#include "tools/play/controls.h"

namespace play {

const char* const keySummary =
    "keys: space pause, q quit, left/right order, up/down 10 s, Home start, 1-9 0 mute channel 1-10, "
    "c01-c32 mute any, s+channel solo, u all heard, +/- gain, h help";

// Reads solo_ before clearing it, and clears the run even when the number is out of range, so c45
// gives no command and leaves no run.
std::optional<Action> Controls::channelAction(int channel) {
    Action command{solo_ ? Action::soloChannel : Action::toggleChannel, channel};
    solo_ = twoDigits_ = false;
    firstDigit_ = -1;
    if (channel < 1 || channel > 32) return std::nullopt;
    return command;
}

std::optional<Action> Controls::press(Key key) {
    bool digit = key.name == KeyName::character && key.character >= '0' && key.character <= '9';
    if (twoDigits_) {
        if (digit && firstDigit_ < 0) {
            firstDigit_ = key.character - '0';
            return std::nullopt;
        }
        if (digit) return channelAction(firstDigit_ * 10 + (key.character - '0'));
    }
    bool inRun = solo_ || twoDigits_;
    if (inRun && !twoDigits_ && digit) return channelAction(key.character == '0' ? 10 : key.character - '0');
    // After s, a c keeps solo_ set, so s c 1 2 solos channel 12.
    if (inRun && !twoDigits_ && key == Key{KeyName::character, 'c'}) {
        twoDigits_ = true;
        return std::nullopt;
    }
    // The old run is cleared before the key is taken on its own, as that key may be c or s and
    // start a new one.
    solo_ = twoDigits_ = false;
    firstDigit_ = -1;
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
    char c = key.character;
    if (digit) return Action{Action::toggleChannel, c == '0' ? 10 : c - '0'};
    switch (c) {
    case ' ': return Action{Action::pause};
    case 'q':
    case 'Q': return Action{Action::quit};
    case 'c': twoDigits_ = true; return std::nullopt;
    case 's': solo_ = true; return std::nullopt;
    case 'u': return Action{Action::hearAll};
    case '+':
    case '=': return Action{Action::gainUp};
    case '-': return Action{Action::gainDown};
    case 'h':
    case '?': return Action{Action::help};
    default: return std::nullopt;
    }
}

// After s c 1 this gives "solo c1_", the underscore standing for the digit still to come.
std::string Controls::prompt() const {
    std::string text = solo_ ? "solo " : "";
    if (twoDigits_) text += firstDigit_ < 0 ? "c__" : "c" + std::to_string(firstDigit_) + "_";
    else if (solo_) text += "_";
    return text;
}

}  // namespace play
