// The port-access trace: an observer of the bus that stamps each access
// with the frame it fell in and with whether the interrupt handler made it,
// and that also takes the DOS calls. It keeps the events when recording and
// hands each to a listener as it happens; with neither, it leaves the bus
// unwatched.
//
// One text format, in two layouts:
//   formatEvent       "out8 323 4c", "in8 3da 09", "out16 324 0010", "dos 4c 0"
//   formatTimedEvent  "1234 irq out 8 323 4c": frame, main|irq, in|out,
//                     width, port, value (ports only)
// Numbers are lower-case hex without a prefix, the frame decimal.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/port_bus.h"
#include "platform/host/timeline.h"

namespace host {

struct TraceEvent {
    enum class Kind : uint8_t { In, Out, Dos };
    uint64_t frame;
    bool irq;
    Kind kind;
    uint8_t width;  // 8 or 16 for port accesses
    uint16_t port;
    uint32_t value;
    std::string dos;  // a DOS call: "3d muzak.pcx", "4b00 main.pcx", ...
};

std::string formatEvent(const TraceEvent& event);
std::string formatTimedEvent(const TraceEvent& event);

using TraceListener = std::function<void(const TraceEvent&)>;

class Trace final : public PortObserver {
public:
    Trace(PortBus& bus, const Timeline& timeline) : bus_(bus), timeline_(timeline) {}
    void reset();

    // Off after reset.
    void setRecording(bool on);
    void setListener(TraceListener listener);
    bool active() const { return recording_ || listener_; }

    std::vector<TraceEvent>::const_iterator begin() const { return events_.begin(); }
    std::vector<TraceEvent>::const_iterator end() const { return events_.end(); }
    void clear() { events_.clear(); }

    void portAccess(Direction direction, uint8_t width, uint16_t port, uint32_t value) override;
    // A DOS call, as its function number and arguments in hex.
    void dos(std::string call);

private:
    void take(TraceEvent event);
    void watchBus() { bus_.setObserver(active() ? this : nullptr); }

    PortBus& bus_;
    const Timeline& timeline_;
    bool recording_ = false;
    TraceListener listener_;
    std::vector<TraceEvent> events_;
};

}  // namespace host
