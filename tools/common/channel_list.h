// Channel lists as the player's --mute and --solo take them: numbers from 1
// (as trackers show the module's channels) and ranges, "1,3-5,9".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tools {

constexpr int moduleChannels = 32;

// Bit c - 1 for channel c; nothing (and the reason) for a malformed list or
// a channel outside 1..32.
std::optional<uint32_t> parseChannelList(std::string_view text, std::string* error);

// What a --mute or --solo list names that no mix can hear: channels the
// module does not play (`played`: bit c - 1 for channel c) and channels
// above `voices`, which have no voice on the card. Empty where there are
// none; else one line, such as "--solo 3,12,16-18: the module does not play
// channel 12; channels 16-18 have no voice (the card plays 15)".
std::string unheardChannelsNote(const std::string& option, const std::string& list, uint32_t played,
                                unsigned voices);

// "3, 5-7, 12": the channels of a set, ranges joined, between them
// `separator` (the status line's narrower "3,5-7,12" takes ",").
std::string channelRanges(uint32_t channels, std::string_view separator = ", ");

// The channels that have a voice where the player sets the card to
// `voices` (channel c plays on voice c), as bits from bit 0.
constexpr uint32_t channelsWithVoice(unsigned voices) {
    return voices >= 32 ? UINT32_MAX : (uint32_t(1) << voices) - 1;
}

}  // namespace tools
