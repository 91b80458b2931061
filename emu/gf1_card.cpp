#include "emu/gf1_card.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace emu {

namespace {

constexpr uint8_t panBits = 0x0F;

struct Tables {
    // amplitude(V) = (256 + M) x 2^(E - 15) / 512 for V = E:M (4 + 8 bits),
    // the fit of the chip's documented volume table; amplitude(0) = 0.
    float amplitude[4096];
    // Pan: constant power, sqrt(p / 15) right and sqrt((15 - p) / 15) left,
    // the law of the attenuation the successor chip subtracts per side
    // (-128 log2(p / 15) volume units). Applied as gains: the volume's linear
    // mantissa would bend it by up to 3% within an octave.
    float leftGain[16];
    float rightGain[16];

    Tables() {
        // (256 + M) x 2^(E - 24): each power of two by doubling and each
        // product exact, so no library call is needed at start-up.
        float scale = 1.0f / float(1 << 24);
        for (int e = 0; e < 16; ++e, scale *= 2.0f)
            for (int m = 0; m < 256; ++m) amplitude[e << 8 | m] = float(256 + m) * scale;
        amplitude[0] = 0.0f;
        for (int p = 0; p < 16; ++p) {
            rightGain[p] = float(std::sqrt(p / 15.0));
            leftGain[15 - p] = rightGain[p];
        }
    }
};

// Built on first use (a card may be built during static initialisation);
// inline, as every voice of every render asks for them.
[[gnu::always_inline]] inline const Tables& tables() {
    static const Tables t;
    return t;
}


// Frames in which the ramp updates on every frame and neither counter
// reaches a bound: each goes out at its own volume, then the volume and the
// position move on by their steps (two's complement when backward). The
// float operations are those of a frame mixed on its own.
template <int32_t (*point)(Gf1Memory, uint32_t)>
void mixRamp(Gf1Memory memory, uint32_t at, uint32_t step, uint32_t volume, uint32_t volumeStep,
             const float* amplitude, float pointScale, float leftGain, float rightGain, float* __restrict left,
             float* __restrict right, std::size_t frames) {
    for (std::size_t f = 0; f < frames; ++f) {
        const float level = amplitude[volume];
        if (level != 0.0f) {
            float s = float(point(memory, at)) * pointScale * level;
            left[f] += s * leftGain;
            right[f] += s * rightGain;
        }
        volume += volumeStep;
        at += step;
    }
}

// A counter's step as the mix loops add it to the position.
uint32_t signedStep(const Gf1Counter& c) { return c.backward() ? 0u - c.step : c.step; }

// At volume 0 with no ramp, standing or without a step: nothing to hear and
// nothing to move, as most voices of a song are most of the time.
bool silentAndStill(const Gf1Voice& v) {
    return v.volume.position == 0 && !v.volume.running() && (!v.address.running() || v.address.step == 0);
}

}  // namespace

Gf1Card::Gf1Card(uint16_t basePort, Loops loops)
    : base_(basePort),
      loops_(loops == Loops::automatic && gf1Avx2Mix() ? gf1Avx2Mix()
             : loops != Loops::portable && gf1Sse2Mix()  ? gf1Sse2Mix()
                                                         : &gf1PortableMix()),
      memory_(memorySize + gf1MemoryPadding) {
    tables();
}

void Gf1Card::reset() {
    mixControl_ = 0;
    voiceSelect_ = registerSelect_ = 0;
    voices_ = {};
    addressBehind_ = {};
    lagging_ = 0;
    activeVoicesReg_ = 0;
    reset_ = 0;
    dram_ = {};
    otherChipRegs_ = {};
    memory_.clear();  // the copy of byte 0 too
}

void Gf1Card::setMuted(int voice, bool muted) {
    uint32_t bit = 1u << (voice & 31);
    muted_ = muted ? muted_ | bit : muted_ & ~bit;
}

// ---- Port access ------------------------------------------------------

uint8_t Gf1Card::readPort(uint16_t port) {
    switch (uint16_t(port - base_)) {
    case Gf1Port::voiceSelect: return uint8_t(voiceSelect_);
    case Gf1Port::registerSelect: return uint8_t(registerSelect_);
    case Gf1Port::dataLow: return uint8_t(selectedRegister());
    case Gf1Port::dataHigh: return uint8_t(selectedRegister() >> 8);
    case Gf1Port::dramData: return memory(dram_.address());
    default: return 0xFF;  // mix control is write only
    }
}

uint16_t Gf1Card::selectedRegister() const {
    uint8_t reg = uint8_t(registerSelect_ & uint8_t(~Gf1Register::readFlag));
    return reg < Gf1Register::voiceRegisterCount ? voiceRegister(int(voiceSelect_), reg) : chipRegister(reg);
}

void Gf1Card::writeDramRun(uint16_t low, uint8_t high, const uint8_t* bytes, uint16_t count, uint8_t flip) {
    if (count == 0) return;
    uint8_t* const memory = memory_.data();  // in a register: a byte store could change any member
    for (uint16_t i = 0; i < count; ++i) {
        const uint32_t address = DramAddress{uint16_t(low + i), high}.address();
        memory[address] = bytes[i] ^ flip;
        if (address == 0) memory[memorySize] = memory[0];  // the copy of byte 0 (Gf1Memory)
    }
    dram_ = {uint16_t(low + count - 1), high};
    registerSelect_ = Gf1Register::dramHigh;
}

void Gf1Card::writeOtherDataHigh(uint8_t reg, uint8_t value) {
    if (gf1RegisterWidth[reg] == Gf1Width::eight)
        writeByteRegister(reg, value);
    else if (gf1RegisterWidth[reg] == Gf1Width::sixteen)
        writeWordRegister(reg, uint16_t((selectedRegister() & 0x00FF) | value << 8));
}

// A chip register's low byte (the voices' are in the header).
void Gf1Card::writeOtherDataLow(uint8_t reg, uint8_t value) {
    if (gf1RegisterWidth[reg] == Gf1Width::sixteen)
        writeWordRegister(reg, uint16_t((selectedRegister() & 0xFF00) | value));
}

// ---- Registers --------------------------------------------------------

// The 8-bit registers take their byte in writeByteRegister (in the header).
void Gf1Card::writeWordRegister(uint8_t reg, uint16_t value) {
    if (reg < Gf1Register::voiceRegisterCount) {
        writeVoiceWord(voiceSelect_ & 31, reg, value);
    } else if (reg == Gf1Register::dramLow) {  // the upload sets it for every byte
        dram_.low = value;
    } else {
        otherChipRegs_[reg & 0x7F] = value;
    }
}

void Gf1Card::writeChipByte(uint8_t reg, uint8_t value) {
    switch (reg) {
    case Gf1Register::dramHigh: dram_.high = value; break;
    case Gf1Register::activeVoices: activeVoicesReg_ = value; break;
    case Gf1Register::reset:  // with the run bit clear the chip holds every voice stopped
        reset_ = value;
        if (!(value & ResetRegister::run)) {
            catchUp();
            for (Gf1Voice& v : voices_) {
                v.address.control |= CounterControl::stopped;
                v.volume.control |= CounterControl::stopped;
            }
        }
        break;
    default: otherChipRegs_[reg & 0x7F] = uint16_t(value << 8); break;
    }
}

void Gf1Card::setVoiceRegister(int voice, uint8_t reg, uint16_t value) {
    catchUp(unsigned(voice & 31));
    Gf1Voice& v = voices_[voice & 31];
    uint16_t countdown = v.rampCountdown;
    if (gf1RegisterWidth[reg] == Gf1Width::eight)
        writeVoiceByte(unsigned(voice & 31), reg, uint8_t(value >> 8));
    else
        writeVoiceWord(unsigned(voice & 31), reg, value);
    // As set, without the chip's reaction to a port write.
    if (reg == Gf1Register::voiceControl) v.address.control = uint8_t(value >> 8);
    if (reg == Gf1Register::volumeControl) {
        v.volume.control = uint8_t(value >> 8);
        v.rampCountdown = countdown;
    }
}

uint16_t Gf1Card::chipRegister(uint8_t reg) const {
    switch (reg) {
    case Gf1Register::activeVoices: return uint16_t(activeVoicesReg_ << 8);
    case Gf1Register::dramLow: return dram_.low;
    case Gf1Register::dramHigh: return uint16_t(dram_.high << 8);
    case Gf1Register::reset: return uint16_t(reset_ << 8);
    default: return otherChipRegs_[reg & 0x7F];
    }
}

// ---- Synthesis --------------------------------------------------------

// A heard voice, stretch by stretch as gf1Plan() finds them: a glide goes
// through the mix loops at its one volume, a ramp's frames each at their
// own, and an event frame is mixed on its own before its step
// (gf1VoiceStep). A voice that stands adds one constant level.
void Gf1Card::renderVoice(Gf1Voice& v, std::size_t frames) {
    const Tables& t = tables();
    const float leftGain = t.leftGain[v.pan & panBits], rightGain = t.rightGain[v.pan & panBits];
    const Gf1Memory memory = memory_.data();
    const bool sixteen = v.sixteenBit();
    const float pointScale = sixteen ? gf1PointScale16 : gf1PointScale8;
    const auto point = sixteen ? gf1Point16 : gf1Point8;
    const auto run = sixteen ? loops_->run16 : loops_->run8;
    float* const left = left_.data();
    float* const right = right_.data();
    for (std::size_t f = 0; f < frames;) {
        const Gf1Stretch stretch = gf1Plan(v, true);
        const std::size_t n = std::min<std::size_t>(stretch.frames, frames - f);
        const float amplitude = t.amplitude[v.volume.position];
        switch (stretch.kind) {
        case Gf1Stretch::stands: {
            const float s = float(point(memory, v.address.position)) * pointScale * amplitude;
            if (f == 0) {  // the whole render: one constant for the mix-down
                parkedLeft_ += s * leftGain;
                parkedRight_ += s * rightGain;
                return;
            }
            mixed_ = true;
            loops_->addLevel(left + f, right + f, frames - f, s * leftGain, s * rightGain);
            return;
        }
        case Gf1Stretch::glides:
            if (amplitude != 0.0f) {
                const float l = amplitude * leftGain * pointScale, r = amplitude * rightGain * pointScale;
                const bool moves = stretch.address == Gf1Stretch::moves || stretch.address == Gf1Stretch::loops;
                const uint32_t step = moves ? signedStep(v.address) : 0;
                mixed_ = true;
                if (stretch.address != Gf1Stretch::loops) {
                    run(memory, v.address.position, step, left + f, right + f, n, l, r);
                } else {
                    // One run up to and including each frame that reaches
                    // the loop's end, where the loop starts over.
                    Gf1Counter at = v.address;
                    for (std::size_t mixedFrames = 0; mixedFrames < n;) {
                        const std::size_t toEnd = std::size_t(at.updatesShortOfBound()) + 1;
                        const std::size_t part = std::min(n - mixedFrames, toEnd);
                        at.position = run(memory, at.position, step, left + f + mixedFrames,
                                          right + f + mixedFrames, part, l, r);
                        if (part == toEnd) {  // back to the frame that reached the end, and its update
                            at.position -= step;
                            at.update();
                        }
                        mixedFrames += part;
                    }
                }
            }
            gf1VoiceAdvance(v, stretch, uint32_t(n));
            break;
        case Gf1Stretch::ramps:
            // Only the first frame can be at volume 0: the ramp moves away from it.
            if (v.volume.position != 0 || (n > 1 && v.volume.step != 0)) mixed_ = true;
            (sixteen ? mixRamp<gf1Point16> : mixRamp<gf1Point8>)(
                memory, v.address.position, v.address.running() ? signedStep(v.address) : 0, v.volume.position,
                signedStep(v.volume), t.amplitude, pointScale, leftGain, rightGain, left + f, right + f, n);
            gf1VoiceAdvance(v, stretch, uint32_t(n));
            break;
        case Gf1Stretch::event:
            if (amplitude != 0.0f) {
                const float s = float(gf1VoicePoint(v, memory)) * pointScale * amplitude;
                mixed_ = true;
                left[f] += s * leftGain;
                right[f] += s * rightGain;
            }
            gf1VoiceStep(v);
            break;
        }
        f += n;
    }
}

// The same stretches, without a sound: each is one jump.
void Gf1Card::skipVoice(Gf1Voice& v, uint64_t frames) {
    for (uint64_t f = 0; f < frames;) {
        const Gf1Stretch stretch = gf1Plan(v, false);
        if (stretch.kind == Gf1Stretch::stands) return;
        const uint32_t n = uint32_t(std::min<uint64_t>(stretch.frames, frames - f));
        gf1VoiceAdvance(v, stretch, n);
        f += n;
    }
}

// Each counter steps on its own (gf1VoiceStep): the one moves as the voice
// would with the other standing. An address that stands does not start on
// its own, so only one that runs (as far as it has moved) counts frames.
void Gf1Card::skip(std::size_t frames) {
    if (!chipRunning()) return;  // held in reset: nothing moves
    const unsigned active = activeVoices();
    for (unsigned v = 0; v < active; ++v) {
        Gf1Voice& voice = voices_[v];
        if (voice.volume.running()) {
            Gf1Voice ramp = voice;
            ramp.address.control |= CounterControl::stopped;
            skipVoice(ramp, frames);
            voice.volume = ramp.volume;
            voice.rampCountdown = ramp.rampCountdown;
        }
        if (voice.address.running()) {
            addressBehind_[v] += frames;
            lagging_ |= 1u << v;
        }
    }
}

void Gf1Card::moveAddress(unsigned voice) const {
    Gf1Voice address = voices_[voice];
    address.volume.control |= CounterControl::stopped;
    skipVoice(address, addressBehind_[voice]);
    voices_[voice].address = address.address;
    addressBehind_[voice] = 0;
    lagging_ &= ~(1u << voice);
}

void Gf1Card::catchUpAll() const {
    for (unsigned v = 0; v < voiceCount; ++v) catchUp(v);
}

// The voices are summed per side, then scaled once for headroom.
void Gf1Card::render(float* out, std::size_t frames) {
    catchUp();
    if (!(reset_ & ResetRegister::run)) {  // held in reset: nothing moves
        std::fill(out, out + 2 * frames, 0.0f);
        return;
    }
    if (left_.size() < frames) {
        left_.resize(frames);
        right_.resize(frames);
    }
    mixed_ = false;
    parkedLeft_ = parkedRight_ = 0.0f;
    // Where nothing is heard (the DAC off, the line out off, or the voice
    // muted) the voices only move on, as in a skip.
    const bool heard = outputOn();
    const unsigned active = activeVoices();
    for (unsigned v = 0; v < active; ++v)
        if (silentAndStill(voices_[v]))
            continue;
        else if (!heard || muted(int(v)))
            skipVoice(voices_[v], frames);
        else
            renderVoice(voices_[v], frames);
    if (!heard) {
        std::fill(out, out + 2 * frames, 0.0f);
        return;
    }
    if (mixed_) {
        loops_->mixDown(left_.data(), right_.data(), parkedLeft_, parkedRight_, outputGain_, out, frames);
        return;
    }
    // Only constant levels, if any: (0 + parked) x gain.
    loops_->level(out, frames, gf1SoftLimit(parkedLeft_ * outputGain_), gf1SoftLimit(parkedRight_ * outputGain_));
}

}  // namespace emu
