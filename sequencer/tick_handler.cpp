// Interrupt 8. For now it only acknowledges the interrupt.
#include "sequencer/sequencer.h"

#include "platform/platform.h"

constexpr uint16_t picCommandPort = 0x20;
constexpr uint8_t endOfInterrupt = 0x20;

void tickHandler() { portWrite8(picCommandPort, endOfInterrupt); }
