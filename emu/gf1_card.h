// Gravis Ultrasound GF1 synthesizer: card memory, 32 voices and the chip
// registers, as the register manual describes them.
//
// Ports (B = base port, 0x220 on this PC):
//   B+0x000  mix control (write): bit 0 line in off, bit 1 line out off,
//            bit 2 mic on, bit 3 latch enable
//   B+0x102  voice select: voice 0..31 for registers 0x00..0x0D
//   B+0x103  register select: the register, or register + 0x80 to read it
//   B+0x104  data low: a byte changes the low byte of a 16-bit register at
//            once; a 16-bit write sets the whole register (an 8-bit register
//            takes the high byte, as `out dx, ax` puts it on B+0x105)
//   B+0x105  data high: a byte changes the high byte of a 16-bit register or
//            sets an 8-bit register; reads give the high byte (8-bit: value)
//   B+0x107  card-memory data: one byte at the address in 0x43/0x44
//
// Voice registers (of the selected voice; read at number + 0x80):
//   0x00  voice control, 8 bit (see VoiceControl)
//   0x01  frequency control: bits 10..15 integer, 1..9 fraction of the
//         sample points added to the position per frame
//   0x02/0x03 start, 0x04/0x05 end, 0x0A/0x0B current address: the high
//         register holds address bits 7..19 in its bits 0..12, the low one
//         bits 0..6 in 9..15 and the fraction in 0..8 (start and end keep
//         only fraction bits 5..8)
//   0x06  ramp rate, 8 bit: bits 0..5 increment, 6..7 update interval
//         (every 1, 8, 64 or 512 frames)
//   0x07  ramp start, 0x08 ramp end, 8 bit: top 8 bits of 12-bit bounds
//   0x09  current volume, 16 bit: the 12-bit logarithmic volume in 4..15
//   0x0C  pan, 8 bit: 0 full left .. 15 full right
//   0x0D  volume control, 8 bit (see VolumeControl)
// Chip registers:
//   0x0E  active voices - 1 (bits 0..5; fewer than 14 count as 14)
//   0x43  card-memory address bits 0..15, 16 bit
//   0x44  card-memory address bits 16..19 (bits 0..3), 8 bit
//   0x4C  reset, 8 bit: bit 0 run, bit 1 DAC on, bit 2 master IRQ enable
//
// Output: active voices only, each its interpolated point x volume x pan,
// summed with headroom; frame rate 617,400 / active voices. Every address is
// cut to 20 bits, so no register value reaches outside card memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "emu/port_device.h"

namespace emu {

namespace VoiceControl {
constexpr uint8_t stopped = 0x01;     // set by the chip at the end or on a stop
constexpr uint8_t stop = 0x02;
constexpr uint8_t data16 = 0x04;
constexpr uint8_t loop = 0x08;
constexpr uint8_t bidirectional = 0x10;
constexpr uint8_t irqEnable = 0x20;
constexpr uint8_t backward = 0x40;    // flipped by the chip at a bidirectional boundary
constexpr uint8_t irqPending = 0x80;
}  // namespace VoiceControl

namespace VolumeControl {
constexpr uint8_t stopped = 0x01;
constexpr uint8_t stop = 0x02;
constexpr uint8_t rollover = 0x04;    // kept; only the address side would use it
constexpr uint8_t loop = 0x08;
constexpr uint8_t bidirectional = 0x10;
constexpr uint8_t irqEnable = 0x20;
constexpr uint8_t down = 0x40;
constexpr uint8_t irqPending = 0x80;
}  // namespace VolumeControl

namespace ResetRegister {
constexpr uint8_t run = 0x01;
constexpr uint8_t dacEnable = 0x02;
constexpr uint8_t irqEnable = 0x04;
}  // namespace ResetRegister

namespace MixControl {
constexpr uint8_t lineOutOff = 0x02;
}

// One voice as the chip keeps it. Positions are 20.9 fixed point (29 bits).
struct Gf1Voice {
    uint8_t control = 0;
    uint16_t frequency = 0;
    uint16_t startHigh = 0, startLow = 0, endHigh = 0, endLow = 0;  // as written
    uint32_t position = 0;
    uint8_t positionUnused = 0;  // bits 13..15 of the current-high register
    uint8_t rampRate = 0, rampStart = 0, rampEnd = 0;
    uint16_t volume = 0;  // register 0x09 layout: the 12-bit volume << 4
    uint8_t volumeControl = VolumeControl::stopped;  // no ramp runs at power-on
    uint8_t pan = 0;
    uint16_t rampCountdown = 1;  // frames to the ramp's next update

    uint32_t start() const { return uint32_t(startHigh & 0x1FFF) << 16 | (startLow & 0xFFE0); }
    uint32_t end() const { return uint32_t(endHigh & 0x1FFF) << 16 | (endLow & 0xFFE0); }
    bool running() const { return !(control & (VoiceControl::stopped | VoiceControl::stop)); }
    bool ramping() const {
        return !(volumeControl & (VolumeControl::stopped | VolumeControl::stop));
    }
};

class Gf1Card : public PortDevice {
public:
    static constexpr uint32_t memorySize = 1u << 20;
    static constexpr uint32_t addressMask = memorySize - 1;
    static constexpr uint32_t positionMask = (memorySize << 9) - 1;
    static constexpr int voiceCount = 32;
    // The sum of the voices is scaled by this before the soft limit: four
    // voices at full scale and full volume reach the limit's knee.
    static constexpr float mixGain = 0.25f;

    explicit Gf1Card(uint16_t basePort = 0x220);
    // Power-on: every register 0 but the ramps stopped; card memory cleared.
    void reset();

    bool handles(uint16_t port) const {
        return port == base_ || uint16_t(port - base_ - 0x102) <= 5;  // B+0x102..0x107
    }
    uint8_t read8(uint16_t port) override;
    void write8(uint16_t port, uint8_t value) override;
    void write16(uint16_t port, uint16_t value) override;

    // 617,400 / N Hz for N active voices (14..32).
    unsigned activeVoices() const;
    double frameRate() const { return 617400.0 / activeVoices(); }

    // Renders `frames` stereo frames, interleaved left/right, into `out`,
    // advancing every active voice and ramp frame by frame.
    void render(float* out, std::size_t frames);

    uint8_t memory(uint32_t address) const { return memory_[address & addressMask]; }
    void setMemory(uint32_t address, uint8_t value) {
        memory_[address & addressMask] = value;
        if ((address & addressMask) == 0) memory_[memorySize] = value;
    }

    // Registers for tests, in the layout of the data ports: 16-bit registers
    // as 16-bit values, 8-bit registers in the high byte. Setting bypasses
    // the chip's reactions to a port write (a stop request, a ramp restart).
    uint16_t voiceRegister(int voice, uint8_t reg) const;
    void setVoiceRegister(int voice, uint8_t reg, uint16_t value);
    uint16_t chipRegister(uint8_t reg) const;
    uint8_t mixControl() const { return mixControl_; }
    const Gf1Voice& voice(int v) const { return voices_[v & 31]; }

private:
    void writeSelected(uint16_t value, uint16_t byteMask);
    void writeVoiceRegister(Gf1Voice& voice, uint8_t reg, uint16_t value);
    void writeChipRegister(uint8_t reg, uint16_t value);
    uint16_t readSelected() const;
    uint32_t dramAddress() const;
    static bool isEightBit(uint8_t reg);
    void renderVoice(Gf1Voice& voice, std::size_t frames);

    uint16_t base_;
    uint8_t mixControl_ = 0;
    uint8_t voiceSelect_ = 0;
    uint8_t registerSelect_ = 0;
    std::array<Gf1Voice, voiceCount> voices_{};
    uint8_t activeVoicesReg_ = 0;
    uint8_t reset_ = 0;
    uint16_t dramLow_ = 0;
    uint8_t dramHigh_ = 0;
    std::array<uint16_t, 0x80> otherChipRegs_{};  // registers the model keeps but does not act on
    const void* tables_;  // volume and pan tables, shared by every card
    // The mix of one render: per side, and the constant level of the voices
    // that stood parked through it.
    std::vector<float> left_, right_;
    std::vector<int32_t> points_;
    float parkedLeft_ = 0, parkedRight_ = 0;
    // Card memory and, after its last byte, a copy of its first: the point
    // after the top is read without a wrap.
    std::vector<uint8_t> memory_;
};

}  // namespace emu
