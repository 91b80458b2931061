// The BIOS as far as the launcher meets it: interrupt 8's default handler,
// which counts the timer's ticks in the BIOS data area and acknowledges the
// interrupt. It is the BIOS's own code, not the system's, so its accesses
// are not on the trace.
#pragma once

#include "emu/pic.h"
#include "platform/host/memory.h"

namespace host {

constexpr FarAddress biosTimerVector = {0xFEA5, 0xF000};

class Bios {
public:
    // The tick count: a double word at 0040:006C.
    static constexpr uint16_t dataSegment = 0x40;
    static constexpr uint16_t tickCountOffset = 0x6C;

    Bios(ConventionalMemory& memory, emu::Pic& pic) : memory_(memory), pic_(pic) {}
    // At power-on interrupt 8 leads to the BIOS's handler.
    void powerOn() { memory_.setVector(8, biosTimerVector); }
    void timerInterrupt();
    uint32_t ticks() const;

private:
    ConventionalMemory& memory_;
    emu::Pic& pic_;
};

}  // namespace host
