/*
 * Stamps port accesses and DOS calls with the frame and the interrupt state, and formats such
 * events as text. Both kinds of event meet in take, which serves the listener and the record. Each
 * change to either of these ends in watchBus, so the bus is observed only while one of them wants
 * events.
 */
#include "platform/host/trace.h"

#include <cstdio>

namespace host {

std::string formatEvent(const TraceEvent& e) {
    char buffer[64];
    switch (e.kind) {
    case TraceEvent::Kind::Dos:
        return "dos " + e.dos;
    case TraceEvent::Kind::In:
        // Two digits are the minimum at either width: a 16-bit read of 0x0010 from port 0x324
        // gives "in16 324 10".
        std::snprintf(buffer, sizeof buffer, "in%u %x %02x", unsigned(e.width), unsigned(e.port),
                      unsigned(e.value));
        break;
    case TraceEvent::Kind::Out:
        std::snprintf(buffer, sizeof buffer, e.width == 16 ? "out16 %x %04x" : "out8 %x %02x",
                      unsigned(e.port), unsigned(e.value));
        break;
    }
    return buffer;
}

std::string formatTimedEvent(const TraceEvent& e) {
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, e.width == 16 ? "%llu %s %s 16 %x %04x" : "%llu %s %s 8 %x %02x",
                  static_cast<unsigned long long>(e.frame), e.irq ? "irq" : "main",
                  e.kind == TraceEvent::Kind::In ? "in" : "out", unsigned(e.port), unsigned(e.value));
    return buffer;
}

void Trace::reset() {
    recording_ = false;
    listener_ = nullptr;
    events_.clear();
    watchBus();
}

void Trace::setRecording(bool on) {
    // Switching off keeps the events gathered so far.
    recording_ = on;
    watchBus();
}

void Trace::setListener(TraceListener listener) {
    listener_ = std::move(listener);
    watchBus();
}

void Trace::portAccess(Direction direction, uint8_t width, uint16_t port, uint32_t value) {
    take({timeline_.frame(), Cpu::inHandler(), direction == Direction::In ? TraceEvent::Kind::In : TraceEvent::Kind::Out,
          width, port, value, {}});
}

void Trace::dos(std::string call) {
    // DOS calls do not come through the observer that watchBus detaches, so this path tests for a
    // taker itself.
    if (!active()) return;
    take({timeline_.frame(), Cpu::inHandler(), TraceEvent::Kind::Dos, 0, 0, 0, std::move(call)});
}

void Trace::take(TraceEvent event) {
    // The listener must come first, since the push below moves the event's text away.
    if (listener_) listener_(event);
    if (recording_) events_.push_back(std::move(event));
}

}  // namespace host
