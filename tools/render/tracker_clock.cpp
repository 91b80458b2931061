/*
 * Sums the length of a pass row by row. Each row's commands are applied first, so a new speed or
 * tempo already times its own row and stays for later ones; rows must therefore come in playing
 * order.
 */
#include "tools/render/tracker_clock.h"

#include "loader/s3m_format.h"
#include "sequencer/command_list.h"
#include "tools/render/command_advice.h"

namespace render {

TrackerClock::TrackerClock(unsigned speed, unsigned tempo) : speed_(speed), tempo_(tempo < 3 ? 125 : tempo) {}

void TrackerClock::row(const std::vector<Cell>& cells, const std::array<uint8_t, 32>& channelSettings,
                       bool entersPattern) {
    if (entersPattern) loopSeconds_ = 0;
    unsigned delay = 0;
    bool delaySet = false;
    int loop = -1;  // SBx's x, the first of the row
    for (const Cell& cell : cells) {
        if (!cell.command || channelSettings[cell.channel] >= s3mFirstUnplayedChannel) continue;
        uint8_t info = cell.info.value_or(0);
        if (*cell.command == commandSpeed && info != 0) speed_ = info;
        if (*cell.command == commandTempo && info >= firstTempoInfo) tempo_ = info;
        if (*cell.command == commandSpecial && info >> 4 == specialPatternDelay && !delaySet) {
            delay = info & 0x0F;
            delaySet = true;
        }
        if (*cell.command == commandSpecial && info >> 4 == specialPatternLoop && loop < 0) loop = info & 0x0F;
    }
    // A speed of 0 wraps the row's count down: 256 ticks.
    const double rowSeconds = double(speed_ ? speed_ : 256) * (1 + delay) * 2.5 / tempo_;
    // At speed 6 and tempo 125 a row lasts 6 x 2.5 / 125 = 0.12 s; a delay of 2 makes it 0.36 s.
    seconds_ += rowSeconds;
    loopSeconds_ = loop == 0 ? rowSeconds : loopSeconds_ + rowSeconds;
    // The loop played over; the next one starts after it.
    if (loop > 0) {
        // The rows were counted once as they came: four of 0.12 s with a loop of 3 add 3 x 0.48 =
        // 1.44 s.
        seconds_ += loop * loopSeconds_;
        loopSeconds_ = 0;
    }
}

}  // namespace render
