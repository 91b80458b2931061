// Timer channel 0 at sixteen interrupts per tick.
#include "player/player_data.h"
#include "sequencer/sequencer.h"

constexpr uint16_t timerControlPort = 0x43;
constexpr uint16_t timerChannel0Port = 0x40;
// 1,193,182 Hz x 5 / 32: 16 interrupts per tick at 2 x tempo / 5 ticks per second.
constexpr uint32_t tickRateDividend = 186434;

void setTimerDivisor(uint16_t divisor) {
    portWrite8(timerControlPort, 0x36);  // channel 0, low then high byte, mode 3, binary
    portWrite8(timerChannel0Port, uint8_t(divisor));
    portWrite8(timerChannel0Port, uint8_t(divisor >> 8));
}

void setTickRate(uint8_t tempo) { setTimerDivisor(uint16_t(tickRateDividend / tempo)); }

void hookTimer() {
    playerData.savedTimerVector = dosGetVector(8);
    dosSetVector(8, tickEntryAddress());
    setTickRate(playerData.tempo);
}
