/*
 * Turns recorded port accesses into text and builds the sequences that tests expect of the card's
 * routines. The expected lines mix literals with the results of out8, out16 and in8, joined by
 * concat, and are compared as plain strings, so the literals must match host::formatEvent's
 * spelling exactly. The trace belongs to the one shared machine, so taking it empties it for every
 * reader.
 */
#include "support/trace_helpers.h"

#include <algorithm>

namespace test {

namespace {

std::string line(host::TraceEvent::Kind kind, uint8_t width, uint16_t port, uint32_t value) {
    return host::formatEvent({0, false, kind, width, port, value, {}});
}

}  // namespace

std::string out8(uint16_t port, uint8_t value) { return line(host::TraceEvent::Kind::Out, 8, port, value); }
std::string out16(uint16_t port, uint16_t value) { return line(host::TraceEvent::Kind::Out, 16, port, value); }
std::string in8(uint16_t port, uint8_t value) { return line(host::TraceEvent::Kind::In, 8, port, value); }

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

// The select is expected three times running: voice 5 gives "out8 322 05" three times.
Lines selectVoiceLines(uint8_t voice) {
    std::string select = out8(0x322, voice);
    return {select, select, select};
}

static Lines delayLines() { return Lines(14, "in8 300 ff"); }

Lines resetLines() {
    return concat({{"out8 323 4c", "out8 325 01"}, delayLines(),
                   {"out8 323 4c", "out8 325 07", "out8 323 0e", "out8 325 0e"}});
}

// The voice is selected twice, and controlWritten is expected on both sides of the delay.
// controlRead is the value the trace shows being read just before the first of these writes.
Lines stopVoiceLines(uint8_t voice, uint8_t controlRead, uint8_t controlWritten) {
    std::string stop = out8(0x325, controlWritten);
    return concat({selectVoiceLines(voice),
                   {"out8 323 09", "out16 324 0000", "out8 323 0d", "out8 325 03"},
                   selectVoiceLines(voice),
                   {"out8 323 80", in8(0x325, controlRead), "out8 323 00", stop},
                   delayLines(), {"out8 323 00", stop}});
}

// The lower bound goes to 07 and the upper to 08 in both directions; only the last write tells
// them apart. From 0x40 to 0x90 and from 0x90 to 0x40 both expect 40 and then 90, ending in 00 for
// up and 40 for down.
Lines rampLines(uint8_t voice, uint8_t current, uint8_t target) {
    bool up = current < target;
    return concat({selectVoiceLines(voice),
                   {"out8 323 09", "out8 324 00", "out8 323 0d", "out8 325 03", "out8 323 89", in8(0x325, current),
                    "out8 323 07", out8(0x325, up ? current : target), "out8 323 08", out8(0x325, up ? target : current),
                    "out8 323 06", "out8 325 3f", "out8 323 0d", up ? "out8 325 00" : "out8 325 40"}});
}

Lines concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The position counts from the start of the haystack, not from `from`, so results can be compared
// with each other, and the search resumed at one past the last. An empty needle matches at `from`,
// except at the very end, where the result is npos.
std::size_t find(const Lines& haystack, const Lines& needle, std::size_t from) {
    if (from > haystack.size()) return std::string::npos;
    auto it = std::search(haystack.begin() + std::ptrdiff_t(from), haystack.end(), needle.begin(),
                          needle.end());
    return it == haystack.end() ? std::string::npos : std::size_t(it - haystack.begin());
}

}  // namespace test
