#include "support/sequencer_harness.h"

#include <algorithm>
#include <cstring>

#include "player/player.h"

namespace seq {

Bytes packEntry(const RawEntry& e) {
    uint8_t head = e.channel & 0x1F;
    if (e.note) head |= 0x20;
    if (e.volume) head |= 0x40;
    if (e.command) head |= 0x80;
    Bytes bytes{head};
    if (e.note) bytes.insert(bytes.end(), {*e.note, e.instrument});
    if (e.volume) bytes.push_back(*e.volume);
    if (e.command) bytes.insert(bytes.end(), {*e.command, e.info});
    return bytes;
}

Bytes packPattern(const std::map<int, std::vector<RawEntry>>& rows) {
    Bytes bytes{0, 0};
    for (int row = 0; row < 64; ++row) {
        if (auto it = rows.find(row); it != rows.end())
            for (const auto& entry : it->second) {
                Bytes packed = packEntry(entry);
                bytes.insert(bytes.end(), packed.begin(), packed.end());
            }
        bytes.push_back(0);
    }
    bytes[0] = uint8_t(bytes.size());
    bytes[1] = uint8_t(bytes.size() >> 8);
    return bytes;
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
    host::Machine::instance().clearTrace();
}

void placePattern(int number, const Bytes& packed) {
    PlayerData& d = playerData;
    uint16_t segment = uint16_t(harnessPatternSegment + number * harnessPatternParagraphs);
    std::memcpy(host::conventional(segment, 0), packed.data(),
                std::min<std::size_t>(packed.size(), harnessPatternParagraphs * 16));
    d.patternTable[number] = segment;
    d.patternCount = std::max<uint16_t>(d.patternCount, uint16_t(number + 1));
}

void setOrders(std::initializer_list<uint8_t> orders) {
    PlayerData& d = playerData;
    std::memset(d.orderList, 0, sizeof d.orderList);
    std::copy(orders.begin(), orders.end(), d.orderList);
    d.orderCount = uint16_t(orders.size());
}

SampleSlot& setInstrument(int number, uint16_t paragraph, uint16_t length, uint8_t volume,
                          uint32_t c2spd) {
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
    host::Machine::instance().clearTrace();
}

Lines takeIrqTrace() {
    auto& m = host::Machine::instance();
    Lines lines;
    for (const auto& e : m.trace())
        if (e.irq) lines.push_back(host::formatEvent(e));
    m.clearTrace();
    return lines;
}

uint8_t note(int octave, int semitone) { return uint8_t(octave << 4 | semitone); }

}  // namespace seq
