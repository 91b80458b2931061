// Gravis Ultrasound GF1 synthesizer (stand-in: keeps registers and memory;
// the synthesis comes with the full model).
//   B+0x000 mix control (write)      B+0x102 voice select
//   B+0x103 register select          B+0x104 data low (16-bit data)
//   B+0x105 data high (8-bit data)   B+0x107 card-memory data
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "emu/port_device.h"

namespace emu {

class Gf1Card : public PortDevice {
public:
    static constexpr uint32_t memorySize = 1u << 20;

    explicit Gf1Card(uint16_t basePort = 0x220);
    void reset();

    bool handles(uint16_t port) const;
    uint8_t read8(uint16_t port) override;
    void write8(uint16_t port, uint8_t value) override;
    void write16(uint16_t port, uint16_t value) override;

    // 617,400 / N Hz for N active voices (14..32).
    unsigned activeVoices() const;
    double frameRate() const { return 617400.0 / activeVoices(); }

    // Renders `frames` stereo frames, interleaved left/right, into `out`.
    void render(float* out, std::size_t frames);

    uint8_t memory(uint32_t address) const { return memory_[address & (memorySize - 1)]; }
    void setMemory(uint32_t address, uint8_t value) { memory_[address & (memorySize - 1)] = value; }

    // Raw register access for tests: voice registers 0x00..0x0D, chip 0x0E..0x4C.
    uint16_t voiceRegister(int voice, uint8_t reg) const { return voiceRegs_[voice & 31][reg & 15]; }
    void setVoiceRegister(int voice, uint8_t reg, uint16_t value) { voiceRegs_[voice & 31][reg & 15] = value; }
    uint16_t chipRegister(uint8_t reg) const { return chipRegs_[reg]; }
    uint8_t mixControl() const { return mixControl_; }

private:
    uint16_t& selected();
    uint16_t base_;
    uint8_t mixControl_ = 0;
    uint8_t voiceSelect_ = 0;
    uint8_t registerSelect_ = 0;
    std::array<std::array<uint16_t, 16>, 32> voiceRegs_{};
    std::array<uint16_t, 256> chipRegs_{};
    std::vector<uint8_t> memory_;
};

}  // namespace emu
