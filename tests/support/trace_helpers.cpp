#include "support/trace_helpers.h"

#include <algorithm>
#include <cstdio>

namespace test {

namespace {
std::string hex2(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02x", v);
    return b;
}
}  // namespace

host::Machine& freshMachine() {
    auto& m = host::Machine::instance();
    m.reset();
    m.trace().setRecording(true);
    return m;
}

Lines takeMainTrace() {
    auto& m = host::Machine::instance();
    Lines lines;
    for (const auto& e : m.trace())
        if (!e.irq) lines.push_back(host::formatEvent(e));
    m.trace().clear();
    return lines;
}

Lines selectVoiceLines(uint8_t voice) {
    std::string line = "out8 322 " + hex2(voice);
    return {line, line, line};
}

static Lines delayLines() { return Lines(14, "in8 300 ff"); }

Lines resetLines() {
    return concat({{"out8 323 4c", "out8 325 01"}, delayLines(),
                   {"out8 323 4c", "out8 325 07", "out8 323 0e", "out8 325 0e"}});
}

Lines stopVoiceLines(uint8_t voice, uint8_t controlRead) {
    std::string stop = "out8 325 " + hex2((controlRead & 0xDF) | 0x03);
    return concat({selectVoiceLines(voice),
                   {"out8 323 09", "out16 324 0000", "out8 323 0d", "out8 325 03"},
                   selectVoiceLines(voice),
                   {"out8 323 80", "in8 325 " + hex2(controlRead), "out8 323 00", stop},
                   delayLines(), {"out8 323 00", stop}});
}

Lines concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::size_t find(const Lines& haystack, const Lines& needle, std::size_t from) {
    if (from > haystack.size()) return std::string::npos;
    auto it = std::search(haystack.begin() + std::ptrdiff_t(from), haystack.end(), needle.begin(),
                          needle.end());
    return it == haystack.end() ? std::string::npos : std::size_t(it - haystack.begin());
}

}  // namespace test
