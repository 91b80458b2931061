#include "tools/play/key_decoder.h"

namespace play {

namespace {

constexpr uint8_t esc = 0x1B;

// The final letter both sequence forms share: ESC [ A and ESC O A.
Key cursorKey(uint8_t final) {
    switch (final) {
    case 'A': return {KeyName::up};
    case 'B': return {KeyName::down};
    case 'C': return {KeyName::right};
    case 'D': return {KeyName::left};
    case 'H': return {KeyName::home};
    case 'F': return {KeyName::end};
    default: return {KeyName::unknown};
    }
}

}  // namespace

// ESC [ n ~ names the key by its number (VT220 and the Linux console);
// modifiers after a ';' (ESC [ 1 ; 5 A for Ctrl-Up) leave the key as it is.
Key KeyDecoder::finishCsi(uint8_t final) const {
    if (final != '~') return cursorKey(final);
    switch (firstParameter_) {
    case 1:
    case 7: return {KeyName::home};
    case 4:
    case 8: return {KeyName::end};
    case 5: return {KeyName::pageUp};
    case 6: return {KeyName::pageDown};
    default: return {KeyName::unknown};
    }
}

std::optional<Key> KeyDecoder::feed(uint8_t byte) {
    switch (state_) {
    case State::ground:
        if (byte == esc) {
            state_ = State::escape;
            return std::nullopt;
        }
        return Key{KeyName::character, char(byte)};
    case State::escape:
        if (byte == '[' || byte == 'O') {
            state_ = byte == '[' ? State::csi : State::ss3;
            firstParameter_ = 0;
            firstParameterDone_ = false;
            return std::nullopt;
        }
        if (byte == esc) return Key{KeyName::escape};  // Esc pressed twice: the second may begin a sequence
        // Alt with a key sends ESC and the key: not a key of ours.
        state_ = State::ground;
        return Key{KeyName::unknown};
    case State::csi:
        if (byte >= '0' && byte <= '9') {
            // Bounded: a run of digits from a broken sequence cannot overflow.
            if (!firstParameterDone_ && firstParameter_ < 1000) firstParameter_ = firstParameter_ * 10 + (byte - '0');
            return std::nullopt;
        }
        if (byte >= 0x20 && byte <= 0x3F) {  // further parameters and intermediate bytes
            firstParameterDone_ = true;
            return std::nullopt;
        }
        state_ = State::ground;
        if (byte >= 0x40 && byte <= 0x7E) return finishCsi(byte);
        // Anything else breaks the sequence off; an ESC begins the next one.
        if (byte == esc) state_ = State::escape;
        return Key{KeyName::unknown};
    case State::ss3:
        state_ = State::ground;
        return cursorKey(byte);
    }
    return std::nullopt;
}

std::optional<Key> KeyDecoder::expire() {
    State was = state_;
    state_ = State::ground;
    if (was == State::ground) return std::nullopt;
    return Key{was == State::escape ? KeyName::escape : KeyName::unknown};
}

}  // namespace play
