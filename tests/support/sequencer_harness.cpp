/*
 * Builds songs directly in the player's global state, so a sequencer test needs no module file.
 * resetSong comes first, since it renews the machine and empties the order list; patterns,
 * instruments and orders follow, then startSong, and takeIrqTrace reads what the interrupt handler
 * wrote and read.
 */
#include "support/sequencer_harness.h"

#include <algorithm>
#include <cstring>

#include "player/player.h"

namespace seq {

Bytes packPattern(const std::map<int, std::vector<s3m::Entry>>& rows) {
    s3m::Pattern pattern;
    for (const auto& [row, entries] : rows) pattern.rows.at(std::size_t(row)) = entries;
    return pattern.packed();
}

void resetSong() {
    test::freshMachine();
    playerInit(0x220);
    PlayerData& d = playerData;
    for (int ch = 0; ch < channelCount; ++ch) d.channelMap[ch] = ch < 8 ? ch % 2 : 0xFF;
    d.initialSpeed = d.speed = 6;
    d.initialTempo = d.tempo = 125;
    d.instrumentCount = 100;
    d.patternCount = 0;
    d.orderCount = 0;
    std::memset(d.orderList, 0xFF, sizeof d.orderList);
    host::Machine::instance().trace().clear();
}

void placePattern(int number, const Bytes& packed) {
    PlayerData& d = playerData;
    // Pattern 2, for example, lands at segment 0x1810 + 2 * 0x100 = 0x1A10.
    uint16_t segment = uint16_t(harnessPatternSegment + number * harnessPatternParagraphs);
    std::memcpy(host::conventional(segment, 0), packed.data(),
                std::min<std::size_t>(packed.size(), harnessPatternParagraphs * 16));
    d.patternTable[number] = segment;
    // The maximum lets patterns be placed in any order: 3 and then 1 still leaves a count of 4.
    d.patternCount = std::max<uint16_t>(d.patternCount, uint16_t(number + 1));
    d.patternBlockStart = uint32_t(harnessPatternSegment) * 16;
    d.patternBlockEnd = std::max(d.patternBlockEnd, uint32_t(segment) * 16 + uint32_t(packed.size()));
}

void setOrders(std::initializer_list<uint8_t> orders) {
    PlayerData& d = playerData;
    // Entries past the given ones become 0, not the 0xFF that resetSong leaves, so orderCount is
    // what records the list's length.
    std::memset(d.orderList, 0, sizeof d.orderList);
    std::copy(orders.begin(), orders.end(), d.orderList);
    d.orderCount = uint16_t(orders.size());
}

SampleSlot& setInstrument(int number, uint16_t paragraph, uint16_t length, uint8_t volume,
                          uint32_t c2spd) {
    // Instruments count from 1 and the table from 0. The slot is cleared first, and the returned
    // reference lets a test set further fields.
    SampleSlot& slot = playerData.sampleTable[number - 1];
    slot = {};
    slot.dataParagraph = paragraph;
    slot.length = length;
    slot.volume = volume;
    slot.freqNumeratorLow = c2spd * 42;
    return slot;
}

void startSong() {
    playerStart();
    host::Machine::instance().trace().clear();
}

Lines takeIrqTrace() {
    auto& m = host::Machine::instance();
    Lines lines;
    for (const auto& e : m.trace())
        if (e.irq) lines.push_back(host::formatEvent(e));
    // This drops the main flow's events as well, so a later takeMainTrace does not return them.
    m.trace().clear();
    return lines;
}

}  // namespace seq
