#include "platform/host/machine.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/host/psp.h"
#include "player/player_data.h"

uint8_t* hostConventionalMemory = nullptr;
uint16_t hostSelectedSegment = 0;

namespace host {

namespace {

constexpr uint16_t picPorts[2] = {0x20, 0x21};
constexpr uint16_t pitPorts[2] = {0x40, 0x43};

// A sink that writes into one buffer after the other.
class BufferSink final : public FrameSink {
public:
    explicit BufferSink(float* out) : out_(out) {}
    void put(const float* frames, std::size_t count) override {
        std::memcpy(out_, frames, 2 * count * sizeof(float));
        out_ += 2 * count;
    }

private:
    float* out_;
};

}  // namespace

Machine& Machine::instance() {
    static Machine machine;
    return machine;
}

Machine::Machine() {
    hostConventionalMemory = memory_.data();
    bus_.attach(pic_, picPorts[0], picPorts[1]);
    bus_.attach(pit_, pitPorts[0], pitPorts[1]);
    bus_.attach(display_, emu::Display::statusPort, emu::Display::statusPort);
    const uint16_t card = card_.basePort();
    bus_.attach(cardSlot_, card, card);
    bus_.attachLatch(cardSlot_, card + emu::Gf1Port::voiceSelect, card_.voiceSelectLatch());
    bus_.attachLatch(cardSlot_, card + emu::Gf1Port::registerSelect, card_.registerSelectLatch());
    bus_.attach(cardSlot_, card + emu::Gf1Port::dataLow, card + emu::Gf1Port::dramData);
    // The delay port 0x300 and everything else: the open bus.
}

void Machine::reset(const Options& options) {
    memory_.clear();
    std::memcpy(&playerData, &playerDataImage, sizeof(PlayerData));
    bios_.powerOn();
    card_.reset();
    pit_.reset();
    pic_.reset();
    display_.reset(options.fixedDisplayStatus);
    cpu_.reset();
    bus_.lockWith(nullptr);
    timeline_.reset(options.clock, options.mix ? CardFrames::mixed : CardFrames::frozen);
    trace_.reset();
    dos_.reset(options.arguments);
    buildPsp(conventional(pspSegmentValue, 0), options.arguments);
}

// The bytes but the last go straight into card memory; the last one's port
// writes go through the bus, so that the card's registers end as the whole
// run's would have left them.
bool Machine::uploadRun(uint16_t port, uint16_t low, uint8_t high, const uint8_t* bytes, uint16_t count,
                        uint8_t flip) {
    if (bus_.watched() || port != card_.basePort() || count == 0) return false;
    timeline_.settle();
    const uint32_t bank = uint32_t(high & 0x0F) << 16;  // the card keeps bits 16..19 of the address
    for (uint16_t i = 0; i + 1 < count; ++i) card_.setMemory(bank | uint16_t(low + i), bytes[i] ^ flip);
    using namespace emu::Gf1Port;
    bus_.write8(uint16_t(port + registerSelect), emu::Gf1Register::dramLow);
    bus_.write16(uint16_t(port + dataLow), uint16_t(low + count - 1));
    bus_.write8(uint16_t(port + registerSelect), emu::Gf1Register::dramHigh);
    bus_.write8(uint16_t(port + dataHigh), high);
    bus_.write8(uint16_t(port + dramData), bytes[count - 1] ^ flip);
    return true;
}

void Machine::waitAtPoll() {
    if (Cpu::inHandler()) return;
    if (timeline_.clock() == ClockMode::Virtual) {
        timeline_.waitFrame();
    } else {
        // The fade polls the display while the sound thread renders: leave
        // it the lock between two polls.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

void Machine::render(float* out, std::size_t frames) {
    auto access = cpu_.timeAccess();
    BufferSink buffer(out);
    FrameSink* sink = out ? &buffer : nullptr;
    for (std::size_t done = 0; done < frames;) done += timeline_.advance(frames - done, sink);
    timeline_.setSink(nullptr);  // the buffer is the caller's again
}

double Machine::frameRate() {
    auto access = cpu_.timeAccess();
    return card_.frameRate();
}

}  // namespace host

// The system's data area, at its place in conventional memory.
PlayerData& playerData = *reinterpret_cast<PlayerData*>(
    host::conventional(host::pspSegmentValue, host::playerDataOffset));

static_assert(host::playerDataOffset + sizeof(PlayerData) < patternBufferOffset - stackBytes,
              "PlayerData must end below the stack and the pattern buffer");
