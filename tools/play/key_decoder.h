// The bytes a terminal sends for the keys pressed, decoded into keys.
//
// Cursor and editing keys come as escape sequences, in either of the two
// forms terminals use (ESC [ A or ESC O A for up; ESC [ H, ESC [ 1 ~ or
// ESC [ 7 ~ for Home; ESC [ 5 ~ and ESC [ 6 ~ for the page keys). The Esc
// key alone sends only ESC, so a lone ESC is a key only once no further byte
// has followed it for a moment: the caller says when that moment is over.
#pragma once

#include <cstdint>
#include <optional>

namespace play {

enum class KeyName { character, up, down, left, right, home, end, pageUp, pageDown, escape, unknown };

struct Key {
    KeyName name;
    char character = 0;  // for KeyName::character
    bool operator==(const Key&) const = default;
};

class KeyDecoder {
public:
    // The key `byte` completes, if it completes one.
    std::optional<Key> feed(uint8_t byte);
    // A sequence has begun and not ended: the caller waits for its next byte
    // a moment, then calls expire().
    bool pending() const { return state_ != State::ground; }
    // No byte came in time: a lone ESC is the Esc key; a sequence cut off
    // is an unknown key.
    std::optional<Key> expire();

private:
    enum class State { ground, escape, csi, ss3 };
    Key finishCsi(uint8_t final) const;

    State state_ = State::ground;
    int firstParameter_ = 0;
    bool firstParameterDone_ = false;
};

}  // namespace play
