/*
 * Derives the status byte from machine time at each read.
 */
#include "emu/display.h"

namespace emu {

// Waits before sampling the time, so the status includes that delay.
uint8_t Display::read8(uint16_t) {
    poll_.waitAtPoll();
    if (fixedStatus_) return *fixedStatus_;
    bool retrace = time_.now() % refreshUnits < retraceUnits;
    return retrace ? verticalRetrace | displayDisabled : 0x00;
}

}  // namespace emu
