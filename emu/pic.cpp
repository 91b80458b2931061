#include "emu/pic.h"

namespace emu {

void Pic::reset() { *this = Pic{}; }

uint8_t Pic::read8(uint16_t port) { return port == 0x21 ? mask_ : inService_; }

void Pic::write8(uint16_t port, uint8_t value) {
    if (port == 0x21)
        mask_ = value;
    else if (value == 0x20)
        endOfInterrupt();
}

int Pic::acknowledge() {
    uint8_t ready = requested_ & uint8_t(~mask_);
    if (!ready || inService_) return -1;  // nested interrupts: never in this system
    int line = __builtin_ctz(ready);
    requested_ &= uint8_t(~(1u << line));
    inService_ |= uint8_t(1u << line);
    return line;
}

void Pic::endOfInterrupt() {
    if (inService_) inService_ &= uint8_t(inService_ - 1);  // the highest priority, lowest line
}

}  // namespace emu
