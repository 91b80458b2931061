// Gravis Ultrasound GF1 synthesizer: card memory, 32 voices and the chip
// registers.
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
//   0x00  voice control, 8 bit (CounterControl, and bit 2: 16-bit data)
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
//   0x0D  volume control, 8 bit (CounterControl)
// Chip registers:
//   0x0E  active voices - 1 (bits 0..5; fewer than 14 count as 14)
//   0x43  card-memory address bits 0..15, 16 bit
//   0x44  card-memory address bits 16..19 (bits 0..3), 8 bit
//   0x4C  reset, 8 bit: bit 0 run, bit 1 DAC on, bit 2 master IRQ enable
//
// Each voice has two counters of one shape (gf1_counter.h): the address
// generator, stepping through the sample in 20.9 fixed point, and the volume
// ramp. Output: active voices only, each its interpolated point x volume x
// pan, summed with headroom; frame rate 617,400 / active voices. Every
// address is cut to 20 bits, so no register value reaches outside card memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "emu/gf1_mix.h"
#include "emu/gf1_voice.h"
#include "emu/port_device.h"
#include "emu/zeroed_memory.h"

namespace emu {

// Port offsets from the base.
namespace Gf1Port {
constexpr uint16_t mixControl = 0x000;
constexpr uint16_t voiceSelect = 0x102;
constexpr uint16_t registerSelect = 0x103;
constexpr uint16_t dataLow = 0x104;
constexpr uint16_t dataHigh = 0x105;
constexpr uint16_t dramData = 0x107;
}  // namespace Gf1Port

namespace Gf1Register {
constexpr uint8_t voiceControl = 0x00;
constexpr uint8_t frequency = 0x01;
constexpr uint8_t startHigh = 0x02;
constexpr uint8_t startLow = 0x03;
constexpr uint8_t endHigh = 0x04;
constexpr uint8_t endLow = 0x05;
constexpr uint8_t rampRate = 0x06;
constexpr uint8_t rampStart = 0x07;
constexpr uint8_t rampEnd = 0x08;
constexpr uint8_t volume = 0x09;
constexpr uint8_t currentHigh = 0x0A;
constexpr uint8_t currentLow = 0x0B;
constexpr uint8_t pan = 0x0C;
constexpr uint8_t volumeControl = 0x0D;
constexpr uint8_t voiceRegisterCount = 0x0E;  // 0x00..0x0D belong to the selected voice
constexpr uint8_t activeVoices = 0x0E;
constexpr uint8_t irqSource = 0x0F;  // kept, not acted on
constexpr uint8_t dmaControl = 0x41;  // kept, not acted on
constexpr uint8_t dramLow = 0x43;
constexpr uint8_t dramHigh = 0x44;
constexpr uint8_t timerControl = 0x45;  // 0x45..0x49 and 0x4B: kept, not acted on
constexpr uint8_t timer1Count = 0x46;
constexpr uint8_t timer2Count = 0x47;
constexpr uint8_t samplingFrequency = 0x48;
constexpr uint8_t samplingControl = 0x49;
constexpr uint8_t joystickTrim = 0x4B;
constexpr uint8_t reset = 0x4C;
constexpr uint8_t readFlag = 0x80;  // added to a register's number to read it
}  // namespace Gf1Register

// What a data-port write does to each register select value: the 8-bit
// registers take a byte (at the data-high port, or the high byte of a word),
// the 16-bit ones a word or either byte of it; a read selection (register
// + 0x80) takes nothing. The one list of the 8-bit registers.
enum class Gf1Width : uint8_t { none, eight, sixteen };

constexpr std::array<Gf1Width, 256> gf1RegisterWidths() {
    using namespace Gf1Register;
    std::array<Gf1Width, 256> widths{};
    for (int reg = 0; reg < readFlag; ++reg) widths[std::size_t(reg)] = Gf1Width::sixteen;
    for (uint8_t reg : {voiceControl, rampRate, rampStart, rampEnd, pan, volumeControl,  // voice
                        activeVoices, irqSource, dmaControl, dramHigh, timerControl, timer1Count, timer2Count,
                        samplingFrequency, samplingControl, joystickTrim, reset})  // chip
        widths[reg] = Gf1Width::eight;
    return widths;
}
inline constexpr std::array<Gf1Width, 256> gf1RegisterWidth = gf1RegisterWidths();
// The voice's 8-bit registers of that list as a bit each, tested without a
// load: the voice pass and the ramps write them on every tick.
inline constexpr uint16_t gf1VoiceRegistersOf(Gf1Width width) {
    uint16_t bits = 0;
    for (int reg = 0; reg < Gf1Register::voiceRegisterCount; ++reg)
        if (gf1RegisterWidth[std::size_t(reg)] == width) bits = uint16_t(bits | 1u << reg);
    return bits;
}
inline constexpr uint16_t gf1VoiceByteRegisters = gf1VoiceRegistersOf(Gf1Width::eight);
inline constexpr uint16_t gf1VoiceWordRegisters = gf1VoiceRegistersOf(Gf1Width::sixteen);

// The high register of an address holds its bits 7..19 (position bits
// 16..28); the low register of a bound keeps only fraction bits 5..8;
// register 0x09 holds the 12-bit volume in bits 4..15.
namespace Gf1Bits {
constexpr uint16_t highAddress = 0x1FFF;
constexpr uint16_t boundLow = 0xFFE0;
constexpr int volumeShift = 4;
}  // namespace Gf1Bits

namespace ResetRegister {
constexpr uint8_t run = 0x01;
constexpr uint8_t dacEnable = 0x02;
constexpr uint8_t irqEnable = 0x04;
}  // namespace ResetRegister

namespace MixControl {
constexpr uint8_t lineOutOff = 0x02;
}

class Gf1Card : public PortDevice {
public:
    static constexpr uint32_t memorySize = Gf1Fixed::memorySize;
    static constexpr uint32_t addressMask = Gf1Fixed::addressMask;
    static constexpr uint32_t positionMask = Gf1Fixed::positionMask;
    static constexpr int voiceCount = 32;
    // The sum of the voices is scaled by this before the soft limit: four
    // voices at full scale and full volume reach the limit's knee.
    static constexpr float mixGain = 0.25f;

    // The mix loops: AVX2 or SSE2 where the build and the processor have
    // them, else the portable ones (the same bytes every way).
    enum class Loops { automatic, sse2, portable };

    explicit Gf1Card(uint16_t basePort = 0x220, Loops loops = Loops::automatic);
    // Power-on: every register 0 but the ramps stopped; card memory cleared.
    // Mutes stay as they are.
    void reset();

    // The port map: B and B+0x102..0x107. The voice select and the register
    // select are plain latches: a byte written there only waits for the
    // next data-port access, so the bus may store it there itself.
    uint16_t basePort() const { return base_; }
    std::array<PortRange, 4> portMap() {
        return {{{uint16_t(base_ + Gf1Port::mixControl), uint16_t(base_ + Gf1Port::mixControl)},
                 {uint16_t(base_ + Gf1Port::voiceSelect), uint16_t(base_ + Gf1Port::voiceSelect), &voiceSelect_},
                 {uint16_t(base_ + Gf1Port::registerSelect), uint16_t(base_ + Gf1Port::registerSelect),
                  &registerSelect_},
                 {uint16_t(base_ + Gf1Port::dataLow), uint16_t(base_ + Gf1Port::dramData)}}};
    }
    bool handles(uint16_t port) {
        for (const PortRange& range : portMap())
            if (port >= range.first && port <= range.last) return true;
        return false;
    }
    // Inline: the ramps read a voice's volume back on every tick.
    uint8_t read8(uint16_t port) override {
        const uint16_t offset = uint16_t(port - base_);
        const uint8_t reg = uint8_t(registerSelect_ & ~Gf1Register::readFlag);
        if ((offset == Gf1Port::dataHigh || offset == Gf1Port::dataLow) && reg < Gf1Register::voiceRegisterCount) {
            const unsigned v = voiceSelect_ & 31;
            if (showsMovedAddress(reg) && lags(v)) [[unlikely]]
                return readPort(port);
            const uint16_t value = voiceWord(v, reg);
            return uint8_t(offset == Gf1Port::dataHigh ? value >> 8 : value);
        }
        return readPort(port);
    }
    // Inline: the voice pass and the ramps make most of their accesses here
    // (the selects are latches: the bus stores them without a call).
    void write8(uint16_t port, uint8_t value) override {
        const uint16_t offset = uint16_t(port - base_);
        if (offset == Gf1Port::dataHigh) {
            writeDataHigh(value);
        } else if (offset == Gf1Port::dataLow) {
            writeDataLow(value);
        } else if (offset == Gf1Port::dramData) {
            setMemory(dram_.address(), value);
        } else if (offset == Gf1Port::registerSelect) {
            registerSelect_ = value;
        } else if (offset == Gf1Port::voiceSelect) {
            voiceSelect_ = value;
        } else if (offset == Gf1Port::mixControl) {
            mixControl_ = value;
        }
    }
    // A word at the data-low port sets a 16-bit register at once, an 8-bit
    // one from its high byte (`out dx, ax` puts it on B+0x105).
    void write16(uint16_t port, uint16_t value) override {
        if (port != base_ + Gf1Port::dataLow) return PortDevice::write16(port, value);
        const uint8_t reg = uint8_t(registerSelect_);
        if (gf1RegisterWidth[reg] == Gf1Width::sixteen)
            writeWordRegister(reg, value);
        else if (gf1RegisterWidth[reg] == Gf1Width::eight)
            writeByteRegister(reg, uint8_t(value >> 8));
    }
    // A run of the upload at once: for each byte i of `count`, the writes of
    // `low` + i to register 0x43, `high` to 0x44 and bytes[i] ^ `flip` to
    // the card-memory port. Card memory and the registers end as those
    // writes leave them.
    void writeDramRun(uint16_t low, uint8_t high, const uint8_t* bytes, uint16_t count, uint8_t flip);

    // 617,400 / N Hz for N active voices (14..32). Asked at every step of
    // the timeline, so inline.
    unsigned activeVoices() const {
        const unsigned n = unsigned(activeVoicesReg_ & activeVoiceBits) + 1;
        return n < 14 ? 14 : n > 32 ? 32 : n;
    }
    double frameRate() const { return 617400.0 / activeVoices(); }

    // Renders `frames` stereo frames, interleaved left/right, into `out`,
    // advancing every active voice and ramp frame by frame (gf1_voice.h).
    void render(float* out, std::size_t frames);
    // Moves the card on by `frames` frames without a sound: every voice's
    // address, ramp, direction and pending bits end as render(frames) would
    // leave them, whether the output is heard or not. Stretches without an
    // event are jumped over at once, so a song's worth of frames costs
    // little more than its notes (a seek plays up to its point this way).
    // The ramps move at once; a voice's address generator, which steps on
    // its own (gf1VoiceStep) and which few accesses reach, only counts the
    // frames, and takes them in one jump where a register access reads or
    // changes it, before a render, a stop by the reset register, or wherever
    // the voices are looked at.
    void skip(std::size_t frames);

    // A muted voice runs as before and takes every register write; only the
    // mix leaves it out.
    void setMuted(int voice, bool muted);
    bool muted(int voice) const { return muted_ >> (voice & 31) & 1; }
    // A factor on the output before the soft limit (1: as the card mixes);
    // it stays through a reset, as the mutes do.
    void setOutputGain(float gain) { outputGain_ = mixGain * gain; }

    // Everything the card holds but its memory, its mutes and its output
    // gain: the registers and the voices, to be put back later (a kept state
    // of the machine; the memory does not change once the samples are
    // loaded). Taken where no frames are owed to a render.
    struct Registers {
        std::array<Gf1Voice, voiceCount> voices;
        uint8_t mixControl, voiceSelect, registerSelect, activeVoices, reset;
        uint16_t dramLow;
        uint8_t dramHigh;
        std::array<uint16_t, 0x80> otherChipRegs;
        float parkedLeft, parkedRight;
    };
    Registers registers() const {
        catchUp();
        return {voices_, mixControl_, uint8_t(voiceSelect_), uint8_t(registerSelect_), activeVoicesReg_, reset_,
                dram_.low, dram_.high, otherChipRegs_, parkedLeft_, parkedRight_};
    }
    void restore(const Registers& r) {
        voices_ = r.voices;
        addressBehind_ = {};
        lagging_ = 0;
        mixControl_ = r.mixControl;
        voiceSelect_ = r.voiceSelect;
        registerSelect_ = r.registerSelect;
        activeVoicesReg_ = r.activeVoices;
        reset_ = r.reset;
        dram_.low = r.dramLow;
        dram_.high = r.dramHigh;
        otherChipRegs_ = r.otherChipRegs;
        parkedLeft_ = r.parkedLeft;
        parkedRight_ = r.parkedRight;
    }

    uint8_t memory(uint32_t address) const { return memory_[address & addressMask]; }
    void setMemory(uint32_t address, uint8_t value) {
        memory_[address & addressMask] = value;
        if ((address & addressMask) == 0) memory_[memorySize] = value;
    }

    // Registers for tests, in the layout of the data ports: 16-bit registers
    // as 16-bit values, 8-bit registers in the high byte. Setting bypasses
    // the chip's reactions to a port write (a stop request, a ramp restart).
    uint16_t voiceRegister(int voice, uint8_t reg) const {
        if (showsMovedAddress(reg)) catchUp(unsigned(voice & 31));
        return voiceWord(unsigned(voice & 31), reg);
    }
    void setVoiceRegister(int voice, uint8_t reg, uint16_t value);
    const Gf1Voice& voice(int v) const {
        catchUp(unsigned(v & 31));
        return voices_[v & 31];
    }
    // What decides whether a render moves the voices (the reset register's
    // run bit) and whether it is heard (its DAC bit and the mix control's
    // line out), and card memory as the voices read it.
    bool chipRunning() const { return reset_ & ResetRegister::run; }
    bool outputOn() const { return (reset_ & ResetRegister::dacEnable) && !(mixControl_ & MixControl::lineOutOff); }
    Gf1Memory voiceMemory() const { return memory_.data(); }

private:
    // The card-memory address (registers 0x43 and 0x44) of the next access
    // at B+0x107.
    struct DramAddress {
        uint16_t low = 0;  // bits 0..15
        uint8_t high = 0;  // bits 16..19 in 0..3; the rest kept as written
        uint32_t address() const { return low | uint32_t(high & 0x0F) << 16; }
    };

    // A byte at the data-high port sets an 8-bit register or the high byte
    // of a 16-bit one; at the data-low port it sets only a 16-bit register's
    // low byte. The voice's 8-bit registers are handled here without a call.
    void writeDataHigh(uint8_t value) {
        const uint8_t reg = uint8_t(registerSelect_);
        if (reg < Gf1Register::voiceRegisterCount && (gf1VoiceByteRegisters >> reg & 1))
            writeVoiceByte(voiceSelect_ & 31, reg, value);
        else
            writeOtherDataHigh(reg, value);
    }
    void writeOtherDataHigh(uint8_t reg, uint8_t value);
    void writeDataLow(uint8_t value) {
        const uint8_t reg = uint8_t(registerSelect_);
        if (reg < Gf1Register::voiceRegisterCount && (gf1VoiceWordRegisters >> reg & 1)) {
            const unsigned v = voiceSelect_ & 31;
            if (reg != Gf1Register::volume && lags(v)) [[unlikely]]
                return writeLaggingDataLow(value);  // a jump, as below
            writeVoiceWordNow(v, reg, uint16_t((voiceWord(v, reg) & 0xFF00) | value));
        } else {
            writeOtherDataLow(reg, value);
        }
    }
    void writeOtherDataLow(uint8_t reg, uint8_t value);
    [[gnu::noinline]] void writeLaggingDataLow(uint8_t value) {
        catchUp(voiceSelect_ & 31);
        writeDataLow(value);
    }
    void writeByteRegister(uint8_t reg, uint8_t value) {
        if (reg < Gf1Register::voiceRegisterCount)
            writeVoiceByte(voiceSelect_ & 31, reg, value);
        else
            writeChipByte(reg, value);
    }
    void writeVoiceByte(unsigned voice, uint8_t reg, uint8_t value) {
        using namespace Gf1Register;
        Gf1Voice& v = voices_[voice];
        switch (reg) {
        case voiceControl:  // a stop request stops the voice at once
            if (lags(voice)) [[unlikely]]
                return writeLaggingVoiceControl(voice, value);  // a jump: the usual way keeps no registers
            v.address.control = value & CounterControl::stop ? value | CounterControl::stopped : value;
            break;
        case rampRate:
            v.rampRate = value;
            v.volume.step = value & rampIncrementBits;
            break;
        case rampStart: v.volume.low = uint32_t(value) << rampBoundShift; break;
        case rampEnd: v.volume.high = uint32_t(value) << rampBoundShift; break;
        case pan: v.pan = value; break;
        case volumeControl:  // a write (re)starts the ramp's interval count
            v.volume.control = value & CounterControl::stop ? value | CounterControl::stopped : value;
            v.rampCountdown = v.rampInterval();
            break;
        default: break;
        }
    }
    [[gnu::noinline]] void writeLaggingVoiceControl(unsigned voice, uint8_t value) {
        catchUp(voice);
        writeVoiceByte(voice, Gf1Register::voiceControl, value);
    }
    // Voice v's address has frames to move (bit v).
    bool lags(unsigned voice) const { return lagging_ >> voice & 1; }
    // The voice's address, or every voice's, moved on by the frames skipped
    // since it last moved.
    void catchUp(unsigned voice) const {
        if (lags(voice)) [[unlikely]]
            moveAddress(voice);
    }
    void catchUp() const {
        if (lagging_) [[unlikely]]
            catchUpAll();
    }
    void catchUpAll() const;
    [[gnu::noinline]] void moveAddress(unsigned voice) const;
    void writeChipByte(uint8_t reg, uint8_t value);
    void writeWordRegister(uint8_t reg, uint16_t value);
    // A 16-bit register of the voice, its address moved on first.
    void writeVoiceWord(unsigned voice, uint8_t reg, uint16_t value) {
        if (reg != Gf1Register::volume) catchUp(voice);  // the others are the address generator's
        writeVoiceWordNow(voice, reg, value);
    }
    void writeVoiceWordNow(unsigned voice, uint8_t reg, uint16_t value) {
        using namespace Gf1Register;
        Gf1Voice& v = voices_[voice];
        switch (reg) {
        case frequency:
            v.frequency = value;
            v.address.step = value >> Gf1Fixed::frequencyShift;
            break;
        case startHigh: v.address.low = withHigh(v.address.low, value); break;
        case startLow: v.address.low = withLow(v.address.low, value & Gf1Bits::boundLow); break;
        case endHigh: v.address.high = withHigh(v.address.high, value); break;
        case endLow: v.address.high = withLow(v.address.high, value & Gf1Bits::boundLow); break;
        case currentHigh: v.address.position = withHigh(v.address.position, value); break;
        case currentLow: v.address.position = withLow(v.address.position, value); break;
        case volume: v.volume.position = value >> Gf1Bits::volumeShift; break;
        default: break;
        }
    }
    // A voice register as the data ports show it, as it stands (the
    // address not moved on).
    uint16_t voiceWord(unsigned voice, uint8_t reg) const {
        using namespace Gf1Register;
        const Gf1Voice& v = voices_[voice];
        switch (reg) {
        case voiceControl: return uint16_t(v.address.control << 8);
        case frequency: return v.frequency;
        case startHigh: return uint16_t(v.address.low >> 16);
        case startLow: return uint16_t(v.address.low);
        case endHigh: return uint16_t(v.address.high >> 16);
        case endLow: return uint16_t(v.address.high);
        case currentHigh: return uint16_t(v.address.position >> 16);
        case currentLow: return uint16_t(v.address.position);
        case rampRate: return uint16_t(v.rampRate << 8);
        case rampStart: return uint16_t(v.volume.low >> rampBoundShift << 8);
        case rampEnd: return uint16_t(v.volume.high >> rampBoundShift << 8);
        case volume: return uint16_t(v.volume.position << Gf1Bits::volumeShift);
        case pan: return uint16_t(v.pan << 8);
        case volumeControl: return uint16_t(v.volume.control << 8);
        default: return 0;
        }
    }
    static uint32_t withHigh(uint32_t position, uint16_t value) {
        return (position & 0xFFFF) | uint32_t(value & Gf1Bits::highAddress) << 16;
    }
    static uint32_t withLow(uint32_t position, uint16_t value) { return (position & ~0xFFFFu) | value; }
    // What a read of the register shows that the address generator moves.
    static bool showsMovedAddress(uint8_t reg) {
        using namespace Gf1Register;
        constexpr uint32_t moved = 1u << voiceControl | 1u << currentHigh | 1u << currentLow;
        return reg < voiceRegisterCount && (moved >> reg & 1);
    }
    [[gnu::noinline]] uint8_t readPort(uint16_t port);
    // The register that the register select names, as the data ports show it.
    uint16_t selectedRegister() const;
    uint16_t chipRegister(uint8_t reg) const;
    void renderVoice(Gf1Voice& voice, std::size_t frames);
    static void skipVoice(Gf1Voice& voice, uint64_t frames);

    uint16_t base_;
    const Gf1MixLoops* loops_;
    uint8_t mixControl_ = 0;
    // The selects, each a byte in a word the bus may store into (a latch).
    uint32_t voiceSelect_ = 0;
    uint32_t registerSelect_ = 0;
    // Mutable, as the addresses move on lazily after a skip: whoever looks
    // at the voices, const or not, sees them moved.
    mutable std::array<Gf1Voice, voiceCount> voices_{};
    mutable std::array<uint64_t, voiceCount> addressBehind_{};  // frames each address has still to move
    mutable uint32_t lagging_ = 0;  // bit v: voice v's address has frames to move
    uint32_t muted_ = 0;
    float outputGain_ = mixGain;  // the headroom times the output gain
    static constexpr uint8_t activeVoiceBits = 0x3F;  // register 0x0E: N - 1 in bits 0..5
    uint8_t activeVoicesReg_ = 0;
    uint8_t reset_ = 0;
    DramAddress dram_;
    std::array<uint16_t, 0x80> otherChipRegs_{};  // registers the model keeps but does not act on
    // The mix of one render: per side (0 between renders), and the constant
    // level of the voices that stood parked through it.
    std::vector<float> left_, right_;
    bool mixed_ = false;  // whether a voice has added to left_ and right_ yet
    float parkedLeft_ = 0, parkedRight_ = 0;
    // Card memory, a copy of its first byte and padding (Gf1Memory). Most
    // of it is never written: its pages cost nothing until they are.
    ZeroedMemory memory_;
};

}  // namespace emu
