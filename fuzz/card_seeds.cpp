#include "fuzz/card_seeds.h"

#include <cmath>

#include "fuzz/card_program.h"

namespace fuzz {

namespace {

// The chip running with its DAC on and 15 active voices.
CardProgramWriter running() {
    CardProgramWriter w;
    w.reg8(0x4C, 0x07).reg8(0x0E, 14);
    return w;
}

std::vector<uint8_t> wave(int length, int period, int amplitude) {
    std::vector<uint8_t> data;
    for (int i = 0; i < length; ++i)
        data.push_back(uint8_t(int8_t(std::lround(amplitude * std::sin(6.283185307179586 * i / period)))));
    return data;
}

}  // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> cardSeeds() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    auto add = [&](std::string name, CardProgramWriter w) { seeds.emplace_back(std::move(name), std::move(w.bytes)); };

    // One-shot, forward loop, bidirectional loop, backward loop, 16-bit loop.
    for (auto [name, control] : {std::pair{"one-shot", 0x00}, {"loop", 0x08}, {"bidirectional", 0x18},
                                 {"backward-loop", 0x48}, {"sixteen-bit-loop", 0x0C}}) {
        CardProgramWriter w = running();
        w.memory(0x1000, wave(200, 50, 100));
        w.voice(0, uint8_t(control), 0x0600, 0x1000, 0x1000 + 200, 0x1000, 0xF000, 3);
        w.frames(1000).frames(300);
        add(name, w);
    }
    // The player's note start: volume ramp up from silence, then a ramp down.
    {
        CardProgramWriter w = running();
        w.memory(0x0, wave(64, 32, 120));
        w.voice(2, 0x08, 0x0400, 0x0, 0x40, 0x0, 0x0000, 12, 0x3F, 0x00, 0xF0, 0x00);
        w.frames(100).op(selectVoice).byte(2).reg8(0x0D, 0x40).frames(200);
        add("ramps", w);
    }
    // Many voices at once, loud: the soft limit, several pans.
    {
        CardProgramWriter w = running();
        w.reg8(0x0E, 31).memory(0x2000, wave(128, 64, 127));
        for (int v = 0; v < 32; ++v)
            w.voice(uint8_t(v), 0x08, uint16_t(0x0200 + 0x40 * v), 0x2000, 0x2080, 0x2000 + unsigned(v), 0xFFF0,
                    uint8_t(v & 15));
        w.frames(700);
        add("all-voices", w);
    }
    // Still voices, a zero-length loop, an offset past the end, the top of memory.
    {
        CardProgramWriter w = running();
        w.memory(0xFFFF0, wave(16, 8, 90)).memory(0x0, {0x40});
        w.voice(0, 0x08, 0x0000, 0x3000, 0x3040, 0x3010, 0xF000, 0);
        w.voice(1, 0x08, 0x0001, 0x3000, 0x3000, 0x3000, 0xF000, 15);
        w.voice(2, 0x08, 0x0400, 0x100, 0x110, 0x9000, 0xF000, 7);
        w.voice(3, 0x00, 0xFFFF, 0xFFFF0, 0xFFFFF, 0xFFFF8, 0xFFF0, 7);
        w.frames(500);
        add("edges", w);
    }
    // Ramps at every interval that loop and turn, over voices that turn and
    // flag their ends, one of them muted.
    {
        CardProgramWriter w = running();
        w.memory(0x800, wave(256, 40, 110));
        for (int v = 0; v < 4; ++v)
            w.voice(uint8_t(v), v % 2 ? 0x38 : 0x28, uint16_t(0x0500 + 0x300 * v), 0x800, 0x900, 0x810, 0x8000,
                    uint8_t(4 * v), uint8_t(0x05 + 0x40 * v), 0x40, 0xC0, uint8_t(v % 2 ? 0x38 : 0x28));
        w.op(readPort).byte(0x82).frames(1500).frames(2048);
        add("slow-ramps", w);
    }
    // Byte writes to the data ports, reads, stop requests and a reset.
    {
        CardProgramWriter w = running();
        w.memory(0x500, wave(100, 25, 80)).voice(4, 0x08, 0x0800, 0x500, 0x564, 0x500, 0xF000, 7);
        w.op(writePort).byte(2).byte(0x01).op(writePort).byte(3).byte(0x34);  // frequency, low byte only
        w.op(readPort).byte(4).op(readPort).byte(0x84).frames(200);
        w.reg8(0x00, 0x02).frames(50).reg8(0x4C, 0x00).frames(20).reg8(0x4C, 0x07).frames(20);
        add("ports", w);
    }
    return seeds;
}

}  // namespace fuzz
