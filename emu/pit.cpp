#include "emu/pit.h"

namespace emu {

void Pit::reset() { *this = Pit{output_}; }

uint8_t Pit::read8(uint16_t) { return 0xFF; }  // no latched reads: the system never reads

void Pit::write8(uint16_t port, uint8_t value) {
    if (port == controlPort) {
        if ((value >> 6) != 0) return;  // channels 1 and 2 are not modelled
        uint8_t access = (value >> 4) & 3;
        if (access == 0) return;        // counter latch command
        accessMode_ = access;  // every mode counts down to an interrupt here
        expectHigh_ = false;
        return;
    }
    if (port != counter0Port) return;
    switch (accessMode_) {
    case 1: load(value); break;
    case 2: load(uint16_t(value << 8)); break;
    default:
        if (!expectHigh_) {
            lowByte_ = value;
            expectHigh_ = true;
        } else {
            load(uint16_t(lowByte_ | (value << 8)));
            expectHigh_ = false;
        }
    }
}

}  // namespace emu
