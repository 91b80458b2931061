/*
 * Turns one command into changes to the caller's Mix, made in place, and an Effect describing what
 * the caller must still carry out. Pause, loop, gain and the heard channels go into the Mix;
 * moves, stops, file steps, panels and notes come back in the Effect. Once the music is ending,
 * pause, loop, stop and moves do nothing.
 */
#include "tools/play/commands.h"

#include <algorithm>
#include <cstdio>

#include "tools/common/gain.h"

namespace play {

namespace {

// Why a channel that a key names is not heard, or nothing where it is.
std::string unheardChannel(int channel, const ChannelsOfSong& song) {
    // `channel` must be 1..32, or the shift count leaves the 32-bit mask.
    if (!(song.played >> (channel - 1) & 1)) return "the module does not play channel " + std::to_string(channel);
    if (unsigned(channel) > song.voices)
        return "channel " + std::to_string(channel) + " has no voice (the card plays " + std::to_string(song.voices) +
               ")";
    return {};
}

}  // namespace

uint32_t soloChannel(uint32_t heard, uint32_t played) {
    // Clearing the lowest set bit leaves zero only when one bit was set: heard 0b0110 with played
    // 0b0011 gives 0b0010, channel 2 alone, but with played 0b0111 gives 0b0110, two channels, so
    // 0.
    const uint32_t alone = heard & played;
    return alone != 0 && (alone & (alone - 1)) == 0 ? alone : 0;
}

Effect perform(const Action& action, Mix& mix, const ChannelsOfSong& song, bool ending) {
    Effect effect;
    // Commands without a channel carry 0, which must not reach the shift as -1.
    const uint32_t bit = action.channel >= 1 && action.channel <= 32 ? uint32_t(1) << (action.channel - 1) : 0;
    auto move = [&](Jump jump) {
        if (!ending) effect.jump = jump;
    };
    switch (action.kind) {
    case Action::pause:
        if (!ending) mix.paused = !mix.paused;
        break;
    case Action::quit: effect.stop = !ending; break;
    case Action::nextFile: effect.fileStep = 1; break;
    case Action::previousFile: effect.fileStep = -1; break;
    case Action::previousOrder: move({Jump::previousOrder}); break;
    case Action::nextOrder: move({Jump::nextOrder}); break;
    case Action::back: move({Jump::by, -10}); break;
    case Action::forward: move({Jump::by, 10}); break;
    case Action::backSecond: move({Jump::by, -1}); break;
    case Action::forwardSecond: move({Jump::by, 1}); break;
    case Action::songStart: move({Jump::songStart}); break;
    case Action::loop:
        if (!ending) mix.looping = !mix.looping;
        break;
    case Action::toggleChannel:
        mix.heard ^= bit;
        effect.note = unheardChannel(action.channel, song);
        break;
    // Unplayed channels do not count: with 1 to 4 played, a mix of 2 and 9 is already a solo of 2.
    case Action::soloChannel:
        // The same solo again hears every channel.
        mix.heard = soloChannel(mix.heard, song.played) == bit ? UINT32_MAX : bit;
        effect.note = unheardChannel(action.channel, song);
        break;
    case Action::hearAll: mix.heard = UINT32_MAX; break;
    case Action::gainUp:
    case Action::gainDown:
        mix.gainDb = std::clamp(mix.gainDb + (action.kind == Action::gainUp ? 1.0 : -1.0), tools::minGainDb,
                                tools::maxGainDb);
        break;
    case Action::meters: effect.panel = Panel::meters; break;
    case Action::rows: effect.panel = Panel::rows; break;
    case Action::info: effect.panel = Panel::facts; break;
    case Action::help: effect.panel = Panel::keys; break;
    case Action::noChannel: {
        char typed[8];
        // The remainder keeps the number to two digits, so the text fits `typed`.
        std::snprintf(typed, sizeof typed, "c%02d", action.channel % 100);
        effect.note = std::string(typed) + " names no channel (c01 to c32)";
        break;
    }
    }
    return effect;
}

}  // namespace play
