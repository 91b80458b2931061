/*
 * Splits the text at commas, reads each item as one channel or a range, and gathers them in one
 * mask; the first bad item ends the parse without a mask.
 */
#include "tools/play/channel_list.h"

#include <charconv>

namespace play {

namespace {

std::optional<int> parseChannel(std::string_view text) {
    int channel = 0;
    auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), channel);
    // The number must fill the whole text, so an empty item, as after a trailing comma, or "1-2-3"
    // fails.
    if (status != std::errc() || end != text.data() + text.size() || channel < 1 || channel > moduleChannels)
        return std::nullopt;
    return channel;
}

}  // namespace

std::optional<uint32_t> parseChannelList(std::string_view text, std::string* error) {
    uint32_t channels = 0;
    while (true) {
        std::size_t comma = text.find(',');
        std::string_view item = text.substr(0, comma);
        std::size_t dash = item.find('-');
        auto first = parseChannel(item.substr(0, dash));
        auto last = dash == std::string_view::npos ? first : parseChannel(item.substr(dash + 1));
        if (!first || !last || *last < *first) {
            *error = "'" + std::string(item) + "' is not a channel from 1 to 32 or a range of them";
            return std::nullopt;
        }
        // Item 3-5 sets bits 2 to 4; a channel named twice changes nothing.
        for (int c = *first; c <= *last; ++c) channels |= uint32_t(1) << (c - 1);
        if (comma == std::string_view::npos) return channels;
        text.remove_prefix(comma + 1);
    }
}

}  // namespace play
