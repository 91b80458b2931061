/*
 * Counts timer ticks directly in emulated memory at 0040:006C, keeping no copy in the object.
 */
#include "platform/host/bios.h"

namespace host {

uint32_t Bios::ticks() const {
    uint32_t ticks;
    std::memcpy(&ticks, memory_.data() + ConventionalMemory::linear(dataSegment, tickCountOffset), 4);
    return ticks;
}

void Bios::timerInterrupt() {
    uint32_t next = ticks() + 1;
    std::memcpy(memory_.data() + ConventionalMemory::linear(dataSegment, tickCountOffset), &next, 4);
    // Until it is acknowledged, the PIC holds back further timer interrupts.
    pic_.endOfInterrupt();
}

}  // namespace host
