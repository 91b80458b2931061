// The emulated PC on which the system runs on Linux, put together from its
// parts as a PC is: conventional memory, the port bus with its devices (the
// GF1 card, the timer, the interrupt controller, the display status, the
// delay port) and its trace, one timeline for the card's frames and the
// timer's interrupts, the processor's interrupt entry, the BIOS, and DOS.
//
// The system's data is global, so there is one machine per process; reset()
// makes it new.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "emu/display.h"
#include "emu/gf1_card.h"
#include "emu/pic.h"
#include "emu/pit.h"
#include "platform/host/bios.h"
#include "platform/host/card_slot.h"
#include "platform/host/cpu.h"
#include "platform/host/dos_services.h"
#include "platform/host/memory.h"
#include "platform/host/port_bus.h"
#include "platform/host/process_layout.h"
#include "platform/host/timeline.h"
#include "platform/host/trace.h"
#include "player/player_data.h"

namespace host {

class Machine {
public:
    static Machine& instance();

    struct Options {
        ClockMode clock = ClockMode::Virtual;
        std::vector<std::string> arguments;  // the launcher's own, without argv[0]
        // Unset: a colour adapter, whose status port 0x3DA shows the vertical
        // retrace. Set: the port reads this constant, as on a machine with
        // only a monochrome adapter (0xFF, nothing answers) or a status that
        // never toggles.
        std::optional<uint8_t> fixedDisplayStatus;
        // False: the card takes every register access, but its voices stand
        // and it renders nothing (CardFrames::frozen).
        bool mix = true;
    };
    void reset(const Options& options);
    void reset() { reset(Options{}); }

    ConventionalMemory& memory() { return memory_; }
    PortBus& bus() { return bus_; }
    Trace& trace() { return trace_; }
    Timeline& timeline() { return timeline_; }
    Cpu& cpu() { return cpu_; }
    Dos& dos() { return dos_; }
    // The card, up to date: frames owed to the sink are rendered first.
    emu::Gf1Card& card() {
        timeline_.settle();
        return card_;
    }
    emu::Pit& pit() { return pit_; }
    emu::Pic& pic() { return pic_; }

    // A run of the card's upload in one step (see portUploadRun in
    // platform/platform.h); false while the bus is watched, or where the
    // card is not at `port`.
    bool uploadRun(uint16_t port, uint16_t low, uint8_t high, const uint8_t* bytes, uint16_t count, uint8_t flip);
    // From now on another thread moves time (the real-time clock, once the
    // player hooks the timer).
    void shareTime() {
        cpu_.shareTime();
        bus_.lockWith(&cpu_);
    }

    // The clock drivers' one contract (see Timeline::advance), taken with
    // the machine's lock once time is shared.
    std::size_t advance(std::size_t frames, FrameSink* sink) {
        if (!cpu_.timeShared()) [[likely]]
            return timeline_.advance(frames, sink);
        return advanceShared(frames, sink);
    }
    // What the song's play changes on the machine, kept to be put back:
    // the player's data, the interrupt vectors (the timer's is the player's
    // from its start to its stop), the card's registers and voices, the
    // timer, the interrupt controller and the timeline. Not the rest of
    // memory: neither the card's nor the PC's changes once the module is
    // loaded.
    static constexpr std::size_t vectorTableBytes = 256 * 4;
    struct State {
        std::array<uint8_t, vectorTableBytes> vectors;
        emu::Pit::State pit;
        emu::Pic::State pic;
        emu::Gf1Card::Registers card;
        Timeline::Position time;
        uint64_t timerInterrupts;
        PlayerData player;
    };
    // Only in virtual time, with no frames owed to a render (just after an
    // interrupt that reached the card): false otherwise.
    bool canSave() const {
        return !timeline_.owesFrames() && timeline_.clock() == ClockMode::Virtual && !cpu_.timeShared();
    }
    bool save(State* state) const;
    // Puts the machine back where `state` was taken, dropping what is owed
    // to a render; the card's mutes and gain, the sink and the trace stay
    // as they are.
    void restore(const State& state);

    // Exactly `frames` frames into `out` (interleaved stereo; nullptr:
    // nowhere), as the sound device's callback and the host clock ask.
    void render(float* out, std::size_t frames);
    double frameRate();

private:
    Machine();
    std::size_t advanceShared(std::size_t frames, FrameSink* sink);

    ConventionalMemory memory_;
    emu::Pic pic_;
    emu::Pit pit_{emu::InterruptLine(pic_, 0)};
    emu::Gf1Card card_;
    Bios bios_{memory_, pic_};
    Cpu cpu_{memory_, pic_, bios_};
    Timeline timeline_{card_, pit_, cpu_};
    emu::Display display_{timeline_, timeline_};
    CardSlot cardSlot_{card_, timeline_};
    PortBus bus_;
    Trace trace_{bus_, timeline_};
    Dos dos_;
};

// Conventional memory at segment:offset, for tests and tools.
inline uint8_t* conventional(uint16_t segment, uint16_t offset) {
    return Machine::instance().memory().data() + ConventionalMemory::linear(segment, offset);
}

}  // namespace host
