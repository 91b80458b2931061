// Channel lists as the player's --mute and --solo take them: numbers from 1
// (as trackers show the module's channels) and ranges, "1,3-5,9".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace play {

constexpr int moduleChannels = 32;

// Bit c - 1 for channel c; nothing (and the reason) for a malformed list or
// a channel outside 1..32.
std::optional<uint32_t> parseChannelList(std::string_view text, std::string* error);

}  // namespace play
