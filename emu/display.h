// The colour display adapter's input status register, as the fade reads it.
//   0x3DA  input status 1 (read): bit 3 vertical retrace, bit 0 display
//          disabled (set during the retrace as well)
// The display refreshes at 70 Hz; the vertical retrace takes the first 5% of
// each refresh. The status follows the machine's time, and a program reads
// it to wait for the retrace: each read lets time pass. A machine without a
// colour adapter, or with one whose status never toggles, reads a constant
// there instead (0xFF where nothing answers), and each read takes its time
// all the same.
#pragma once

#include <array>
#include <optional>

#include "emu/port_device.h"
#include "emu/timebase.h"

namespace emu {

class Display : public PortDevice {
public:
    static constexpr uint16_t statusPort = 0x3DA;
    static constexpr uint8_t verticalRetrace = 0x08;
    static constexpr uint8_t displayDisabled = 0x01;
    static constexpr uint64_t refreshUnits = unitsPerSecond / 70;
    static constexpr uint64_t retraceUnits = refreshUnits / 20;

    Display(const TimeSource& time, PollClock& poll) : time_(time), poll_(poll) {}
    // `fixedStatus` set: no colour adapter, the port reads that constant.
    void reset(std::optional<uint8_t> fixedStatus) { fixedStatus_ = fixedStatus; }
    std::array<PortRange, 1> portMap() { return {{{statusPort, statusPort}}}; }
    uint8_t read8(uint16_t port) override;
    void write8(uint16_t, uint8_t) override {}

private:
    const TimeSource& time_;
    PollClock& poll_;
    std::optional<uint8_t> fixedStatus_;
};

}  // namespace emu
