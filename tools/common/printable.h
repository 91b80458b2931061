// Text from a module's bytes (a title, a sample's name) as every tool shows
// it: up to the first zero byte, each byte outside printable ASCII as '?',
// trailing spaces dropped. Trackers wrote these in the PC's code page, so a
// byte beyond ASCII is no character this program can be sure of.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tools {

inline constexpr char unprintableByte = '?';

inline std::string printableText(std::span<const uint8_t> bytes) {
    std::string text;
    for (uint8_t c : bytes) {
        if (c == 0) break;
        text += c >= 0x20 && c < 0x7F ? char(c) : unprintableByte;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace tools
