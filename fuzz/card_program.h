// Bytes read as a program for the GF1 card: register and port writes, port
// reads, card memory and short renders. The card fuzzer runs arbitrary
// bytes this way; the tests replay its seeds and findings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// The program's operations, one byte each (the low 3 bits), then operands.
enum CardOp : uint8_t {
    selectVoice,     // voice
    writeRegister16, // register, value low, value high (through the data-low port)
    writeRegister8,  // register, value (through the data-high port)
    writePort,       // port index, value (mix control, voice/register select, data, memory)
    readPort,        // port index; with bit 7 set, toggles the mute of voice bits 0..4
    render,          // frames low, high: 1 + value % 2048
    fillMemory,      // address (3 bytes), count, then count bytes
    setVoice,        // voice, control, frequency, start high/low, end high/low,
                     // current high/low, volume (2 bytes each), pan, ramp rate,
                     // ramp start, ramp end, volume control
};

// Runs `program` on three cards: one with the vector mix loops (where the
// build and the processor have them), one with the portable ones, and one
// that skips (Gf1Card::skip) where the others render. Returns an empty
// string when all went well, else what was wrong: a render that differs
// from the reference voice (card_reference.h), output that differs between
// the mix loops, is not a number or lies outside -1..1, skipped voices that
// differ from rendered ones, a position outside card memory. At most
// `frameBudget` frames are rendered.
std::string runCardProgram(const uint8_t* program, std::size_t size, std::size_t frameBudget = 8192);

// Writes operations into a program, for seeds and tests.
struct CardProgramWriter {
    std::vector<uint8_t> bytes;
    CardProgramWriter& op(CardOp o) { return byte(o); }
    CardProgramWriter& byte(unsigned b) {
        bytes.push_back(uint8_t(b));
        return *this;
    }
    CardProgramWriter& word(unsigned w) { return byte(w & 0xFF).byte(w >> 8 & 0xFF); }
    CardProgramWriter& reg16(uint8_t reg, uint16_t value) { return op(writeRegister16).byte(reg).word(value); }
    CardProgramWriter& reg8(uint8_t reg, uint8_t value) { return op(writeRegister8).byte(reg).byte(value); }
    CardProgramWriter& frames(unsigned n) { return op(render).word(n - 1); }
    CardProgramWriter& memory(uint32_t address, const std::vector<uint8_t>& data);
    // A voice on [start, end) bytes (or points) from `current`, all in whole
    // points.
    CardProgramWriter& voice(uint8_t v, uint8_t control, uint16_t frequency, uint32_t start, uint32_t end,
                             uint32_t current, uint16_t volume, uint8_t pan, uint8_t rampRate = 0,
                             uint8_t rampStart = 0, uint8_t rampEnd = 0, uint8_t volumeControl = 0x03);
};

}  // namespace fuzz
