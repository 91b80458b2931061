#include "emu/gf1_card.h"

#include <algorithm>

namespace emu {

Gf1Card::Gf1Card(uint16_t basePort) : base_(basePort), memory_(memorySize) {}

void Gf1Card::reset() {
    mixControl_ = 0;
    voiceSelect_ = registerSelect_ = 0;
    voiceRegs_ = {};
    chipRegs_ = {};
    std::fill(memory_.begin(), memory_.end(), 0);
}

bool Gf1Card::handles(uint16_t port) const {
    return port == base_ || (port >= base_ + 0x102 && port <= base_ + 0x107);
}

unsigned Gf1Card::activeVoices() const {
    return std::max(14u, unsigned((chipRegs_[0x0E] >> 8) & 0x1F) + 1);
}

uint16_t& Gf1Card::selected() {
    uint8_t reg = registerSelect_ & 0x7F;
    return reg < 0x0E ? voiceRegs_[voiceSelect_ & 31][reg] : chipRegs_[reg];
}

uint8_t Gf1Card::read8(uint16_t port) {
    // 8-bit registers live in the high byte of the data latch.
    if (port == base_ + 0x105) return uint8_t(selected() >> 8);
    if (port == base_ + 0x107) {
        uint32_t a = (chipRegs_[0x43] | (uint32_t((chipRegs_[0x44] >> 8) & 0x0F) << 16));
        return memory(a);
    }
    return 0xFF;
}

void Gf1Card::write8(uint16_t port, uint8_t value) {
    uint16_t off = uint16_t(port - base_);
    switch (off) {
    case 0x000: mixControl_ = value; break;
    case 0x102: voiceSelect_ = value; break;
    case 0x103: registerSelect_ = value; break;
    case 0x104: selected() = uint16_t((selected() & 0xFF00) | value); break;
    case 0x105: selected() = uint16_t((selected() & 0x00FF) | (value << 8)); break;
    case 0x107: setMemory(chipRegs_[0x43] | (uint32_t((chipRegs_[0x44] >> 8) & 0x0F) << 16), value); break;
    default: break;
    }
}

void Gf1Card::write16(uint16_t port, uint16_t value) {
    if (port == base_ + 0x104)
        selected() = value;
    else
        PortDevice::write16(port, value);
}

void Gf1Card::render(float* out, std::size_t frames) { std::fill(out, out + 2 * frames, 0.0f); }

}  // namespace emu
