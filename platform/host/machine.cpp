/*
 * Wires the emulated devices to one port bus, resets them together and moves the machine's time on
 * for whoever needs sound. Time advances through the timeline, under the processor's lock once
 * another thread drives it, and frames leave through a sink. The player's data lies inside the
 * emulated memory, so a reset reloads it and a snapshot copies it.
 */
#include "platform/host/machine.h"

#include <cstring>

#include "platform/host/psp.h"
#include "player/player_data.h"

// Constant-initialised, so the constructor's store holds even when another file's start-up code
// builds the machine first.
uint8_t* hostConventionalMemory = nullptr;
uint16_t hostSelectedSegment = 0;

namespace host {

namespace {

// A sink that writes into one buffer after the other.
class BufferSink final : public FrameSink {
public:
    explicit BufferSink(float* out) : out_(out) {}
    // Frames are stereo pairs: 64 of them copy 128 floats and move `out_` on by 128. The buffer
    // must hold every frame asked for, as no size is kept here.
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
    bus_.attach(pic_);
    bus_.attach(pit_);
    bus_.attach(display_);
    bus_.attach(cardSlot_);  // the card's own map
    // The delay port 0x300 and everything else: the open bus.
}

// The player's image and the PSP go in after the clear, which would wipe them. No lock is taken,
// so no other thread may be moving time.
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

bool Machine::uploadRun(uint16_t port, uint16_t low, uint8_t high, const uint8_t* bytes, uint16_t count,
                        uint8_t flip) {
    if (bus_.watched() || port != card_.basePort()) return false;
    // Frames still owed must be rendered from the card's memory as it was before this run.
    timeline_.settle();
    card_.writeDramRun(low, high, bytes, count, flip);
    return true;
}

std::size_t Machine::advanceShared(std::size_t frames, FrameSink* sink) {
    auto access = cpu_.timeAccess();
    return timeline_.advance(frames, sink);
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

namespace host {

// A refusal leaves `state` untouched. The vectors start empty in the initialiser and are filled by
// the copy after it.
bool Machine::save(State* state) const {
    if (!canSave()) return false;
    *state = {{}, pit_.state(), pic_.state(), card_.registers(), timeline_.position(), cpu_.timerInterrupts(), playerData};
    std::copy_n(memory_.data(), vectorTableBytes, state->vectors.begin());
    return true;
}

void Machine::restore(const State& state) {
    std::copy(state.vectors.begin(), state.vectors.end(), memory_.data());
    pit_.restore(state.pit);
    pic_.restore(state.pic);
    card_.restore(state.card);
    timeline_.restore(state.time);
    cpu_.restoreTimerInterrupts(state.timerInterrupts);
    playerData = state.player;
}

}  // namespace host
