/*
 * Turns channel lists into 32-bit sets, bit c - 1 for channel c, and sets back into text. Parsing
 * splits the list at commas and reads each item as a range, a single number being a range of one.
 * The note on unheard channels parses its list again, divides the set with masks and prints each
 * part as ranges.
 */
#include "tools/common/channel_list.h"

#include <bit>
#include <charconv>

namespace tools {

namespace {

std::optional<int> parseChannel(std::string_view text) {
    int channel = 0;
    auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), channel);
    // from_chars skips no spaces, and the end check refuses trailing characters, so " 3" and "3x"
    // both fail.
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
        if (item.empty()) {
            *error = "the list has an empty entry (give channels as 1,3-5)";
            return std::nullopt;
        }
        std::size_t dash = item.find('-');
        auto first = parseChannel(item.substr(0, dash));
        // "3-" and "-3" leave one side empty, which parseChannel refuses.
        auto last = dash == std::string_view::npos ? first : parseChannel(item.substr(dash + 1));
        if (!first || !last || *last < *first) {
            *error = "'" + std::string(item) + "' is not a channel from 1 to 32 or a range of them";
            return std::nullopt;
        }
        for (int c = *first; c <= *last; ++c) channels |= uint32_t(1) << (c - 1);
        if (comma == std::string_view::npos) return channels;
        // After a trailing comma the text is empty, so the next round reports an empty entry.
        text.remove_prefix(comma + 1);
    }
}

std::string channelRanges(uint32_t channels, std::string_view separator) {
    std::string text;
    for (int c = 1; c <= moduleChannels; ++c) {
        if (!(channels >> (c - 1) & 1)) continue;
        // Bit `last` stands for channel last + 1: with 0x74, c = 5 runs on to 7, giving "3, 5-7".
        int last = c;
        while (last < moduleChannels && (channels >> last & 1)) ++last;
        if (!text.empty()) text += separator;
        text += std::to_string(c);
        if (last > c) text += "-" + std::to_string(last);
        c = last;
    }
    return text;
}

std::string unheardChannelsNote(const std::string& option, const std::string& list, uint32_t played,
                                unsigned voices) {
    std::string error;
    // A malformed list counts as empty and yields no note.
    uint32_t listed = parseChannelList(list, &error).value_or(0);
    const uint32_t withVoice = channelsWithVoice(voices);
    // A channel without a voice goes only into the second set, played or not, so none is named
    // twice.
    uint32_t notPlayed = listed & ~played & withVoice, voiceless = listed & ~withVoice;
    if (!notPlayed && !voiceless) return {};
    auto channels = [](uint32_t set) {
        return (std::popcount(set) == 1 ? "channel " : "channels ") + channelRanges(set);
    };
    std::string note = option + " " + list + ": ";
    if (notPlayed) note += "the module does not play " + channels(notPlayed);
    if (notPlayed && voiceless) note += "; ";
    if (voiceless)
        note += channels(voiceless) + (std::popcount(voiceless) == 1 ? " has" : " have") +
                " no voice (the card plays " + std::to_string(voices) + ")";
    return note;
}

}  // namespace tools
