#include "platform/host/machine.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "launcher/layout.h"
#include "platform/host/child.h"
#include "player/player_data.h"
#include "sequencer/sequencer.h"

namespace host {

namespace {

constexpr uint16_t displayStatusPort = 0x3DA;
constexpr uint16_t delayPort = 0x300;
// Time unit: 1/617,400 of a timer input tick. The card's frame of N voices
// lasts N/617,400 s = 1,193,182 x N units; a 70 Hz display refresh lasts
// 8,820 x 1,193,182 units.
constexpr uint64_t refreshUnits = 8820ull * emu::Pit::inputHz;
constexpr uint64_t retraceUnits = refreshUnits / 20;  // the vertical retrace: 5% of a refresh
constexpr uint64_t refreshNs = 1'000'000'000ull / 70;
constexpr uint64_t retraceNs = refreshNs / 20;

uint64_t steadyNs() {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

}  // namespace

std::string formatEvent(const TraceEvent& e) {
    char buffer[64];
    switch (e.kind) {
    case TraceEvent::Kind::Dos:
        return "dos " + e.dos;
    case TraceEvent::Kind::In:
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

Machine& Machine::instance() {
    static Machine machine;
    return machine;
}

Machine::Machine() : memory_(conventionalSize) {}

void Machine::reset(const Options& options) {
    std::lock_guard guard(mutex_);
    std::fill(memory_.begin(), memory_.end(), 0);
    std::memcpy(&playerData, &playerDataImage, sizeof(PlayerData));
    // Interrupt vector table: the BIOS's timer handler on interrupt 8.
    std::memcpy(&memory_[8 * 4], &biosTimerVector, sizeof(FarAddress));
    card_.reset();
    pit_.reset();
    pic_.reset();
    tracing_ = false;
    inInterrupt_ = false;
    trace_.clear();
    listener_ = nullptr;
    clock_ = options.clock;
    frame_ = 0;
    interrupts_ = 0;
    timerPhase_ = 0;
    timeUnits_ = 0;
    frameSink_ = nullptr;
    owedFrames_ = 0;
    realTimeStartNs_ = steadyNs();
    arguments_ = options.arguments;
    blockParagraphs_ = conventionalTopSegment - pspSegmentValue;  // DOS gives a program all it has
    exitCode_ = -1;
    exec_ = runChild;
    timerHooked_ = nullptr;
    timerHookNotified_ = false;
    concurrent_ = false;
    fixedDisplayStatus_ = options.fixedDisplayStatus;
    buildPsp();
}

void Machine::buildPsp() {
    uint8_t* psp = conventional(pspSegmentValue, 0);
    psp[0] = 0xCD;  // int 20h
    psp[1] = 0x20;
    psp[2] = uint8_t(conventionalTopSegment);
    psp[3] = uint8_t(conventionalTopSegment >> 8);
    fillFcb(psp + pspFirstFcb, arguments_.size() > 0 ? arguments_[0] : std::string());
    fillFcb(psp + pspSecondFcb, arguments_.size() > 1 ? arguments_[1] : std::string());
    fillCommandTail(psp + pspCommandTail, arguments_);
}

void Machine::setTraceListener(TraceListener listener) {
    std::lock_guard guard(mutex_);
    listener_ = std::move(listener);
}

void Machine::setFrameSink(FrameSink* sink) {
    std::lock_guard guard(mutex_);
    if (sink == frameSink_) return;
    flushFramesLocked();
    frameSink_ = sink;
}

void Machine::flushFrames() {
    std::lock_guard guard(mutex_);
    flushFramesLocked();
}

void Machine::renderOwedFrames() {
    std::size_t frames = owedFrames_;
    owedFrames_ = 0;
    if (owed_.size() < 2 * frames) owed_.resize(2 * frames);
    card_.render(owed_.data(), frames);
    if (frameSink_) frameSink_->put(owed_.data(), frames);
}

// Frames for the sink are rendered only when the card is next reached (so
// that every register access meets the state it would have met) or when
// enough have gathered: runs that stop at every timer interrupt cost the
// card's set-up per run, and most interrupts never touch the card.
void Machine::renderToSink(std::size_t frames) {
    owedFrames_ += frames;
    if (owedFrames_ >= maxOwedFrames) flushFramesLocked();
}

void Machine::record(TraceEvent::Kind kind, uint8_t width, uint16_t port, uint32_t value) {
    TraceEvent event{frame_, inInterrupt_, kind, width, port, value, {}};
    if (listener_) listener_(event);
    if (tracing_) trace_.push_back(std::move(event));
}

void Machine::traceDos(std::string call) {
    std::lock_guard guard(mutex_);
    if (!tracing_ && !listener_) return;
    TraceEvent event{frame_, inInterrupt_, TraceEvent::Kind::Dos, 0, 0, 0, std::move(call)};
    if (listener_) listener_(event);
    if (tracing_) trace_.push_back(std::move(event));
}

std::vector<std::string> Machine::formattedTrace() const {
    std::vector<std::string> lines;
    lines.reserve(trace_.size());
    for (const auto& e : trace_) lines.push_back(formatEvent(e));
    return lines;
}

// Until a second thread drives the machine (the real-time clock starts with
// the player's timer hook), the main flow has it to itself and port
// accesses, five per sample byte while loading, skip the lock.
std::unique_lock<std::recursive_mutex> Machine::portLock() {
    if (concurrent_.load(std::memory_order_acquire)) return std::unique_lock(mutex_);
    return {};
}

// The card's registers take most writes (five per sample byte while
// loading, the pans of all voices on every tick): with no trace, no listener
// and no second thread they go straight through.
bool Machine::plainCardAccess(uint16_t port) const {
    return !tracing_ && !listener_ && !concurrent_.load(std::memory_order_relaxed) &&
           card_.handles(port);
}

void Machine::portWrite8(uint16_t port, uint8_t value) {
    if (!plainCardAccess(port)) return portWrite8Bus(port, value);
    flushFramesLocked();
    card_.write8(port, value);
}

void Machine::portWrite8Bus(uint16_t port, uint8_t value) {
    auto guard = portLock();
    if (tracing_ || listener_) record(TraceEvent::Kind::Out, 8, port, value);
    if (card_.handles(port)) {
        flushFramesLocked();
        card_.write8(port, value);
    } else if (port == 0x20 || port == 0x21) {
        pic_.write8(port, value);
    } else if (port >= 0x40 && port <= 0x43) {
        pit_.write8(port, value);
        if (pit_.takeRestart()) timerPhase_ = 0;
    }
}

void Machine::portWrite16(uint16_t port, uint16_t value) {
    if (!plainCardAccess(port)) return portWrite16Bus(port, value);
    flushFramesLocked();
    card_.write16(port, value);
}

void Machine::portWrite16Bus(uint16_t port, uint16_t value) {
    auto guard = portLock();
    if (tracing_ || listener_) record(TraceEvent::Kind::Out, 16, port, value);
    if (card_.handles(port)) {
        flushFramesLocked();
        card_.write16(port, value);
    }
}

uint8_t Machine::portRead8(uint16_t port) {
    if (port == displayStatusPort && clock_ == ClockMode::RealTime && !inInterrupt_) {
        // The fade polls the display while the sound thread renders: leave it the lock.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    auto guard = portLock();
    uint8_t value = 0xFF;
    if (port == displayStatusPort) {
        if (clock_ == ClockMode::Virtual && !inInterrupt_) {
            deliverInterrupts();
            advanceTime(1);
            renderToSink(1);
        }
        value = displayStatus();
    } else if (port == 0x20 || port == 0x21) {
        value = pic_.read8(port);
    } else if (port >= 0x40 && port <= 0x43) {
        value = pit_.read8(port);
    } else if (card_.handles(port)) {
        flushFramesLocked();
        value = card_.read8(port);
    } else if (port == delayPort) {
        value = 0xFF;
    }
    if (tracing_ || listener_) record(TraceEvent::Kind::In, 8, port, value);
    return value;
}

// Bit 3: vertical retrace; bit 0: display disabled, also set during it.
uint8_t Machine::displayStatus() {
    if (fixedDisplayStatus_) return *fixedDisplayStatus_;
    bool retrace = clock_ == ClockMode::Virtual
                       ? timeUnits_ % refreshUnits < retraceUnits
                       : (steadyNs() - realTimeStartNs_) % refreshNs < retraceNs;
    return retrace ? 0x09 : 0x00;
}

void Machine::render(float* out, std::size_t frames) {
    std::lock_guard guard(mutex_);
    flushFramesLocked();
    renderLocked(out, frames);
}

uint64_t Machine::unitsPerFrame() const { return uint64_t(emu::Pit::inputHz) * card_.activeVoices(); }

uint64_t Machine::timerPeriodUnits() const { return uint64_t(pit_.period()) * 617400; }

// Frames until the timer's period ends: its interrupt falls before the frame
// after them. 0 when it is due now.
uint64_t Machine::framesUntilTimer() const {
    uint64_t period = timerPeriodUnits(), perFrame = unitsPerFrame();
    return timerPhase_ >= period ? 0 : (period - timerPhase_ + perFrame - 1) / perFrame;
}

void Machine::advanceTime(std::size_t frames) {
    uint64_t units = frames * unitsPerFrame();
    timerPhase_ += units;
    timeUnits_ += units;
    frame_ += frames;
}

void Machine::renderLocked(float* out, std::size_t frames) {
    while (frames > 0) {
        deliverInterrupts();
        std::size_t run = std::size_t(std::min<uint64_t>(frames, std::max<uint64_t>(framesUntilTimer(), 1)));
        float* target = out;
        if (!target) {
            scratch_.resize(2 * run);
            target = scratch_.data();
        }
        card_.render(target, run);
        advanceTime(run);
        frames -= run;
        if (out) out += 2 * run;
    }
}

void Machine::deliverInterrupts() {
    uint64_t periodUnits = timerPeriodUnits();
    if (timerPhase_ >= periodUnits) {
        timerPhase_ %= periodUnits;  // several expiries in one frame raise the line once
        ++timerExpiries_;
        pic_.request(0);
    }
    for (int line; (line = pic_.acknowledge()) >= 0;) runInterrupt(line);
}

void Machine::runInterrupt(int line) {
    if (line != 0) {
        pic_.endOfInterrupt();
        return;
    }
    ++interrupts_;
    FarAddress vector;
    std::memcpy(&vector, &memory_[8 * 4], sizeof vector);
    if (vector.segment == tickEntryVector.segment && vector.offset == tickEntryVector.offset) {
        inInterrupt_ = true;
        tickHandler();
        inInterrupt_ = false;
        return;
    }
    if (vector.segment == biosTimerVector.segment && vector.offset == biosTimerVector.offset) {
        // The BIOS counts its clock ticks in the BIOS data area at 0040:006C.
        uint32_t ticks;
        std::memcpy(&ticks, &memory_[0x46C], 4);
        ++ticks;
        std::memcpy(&memory_[0x46C], &ticks, 4);
    }
    pic_.endOfInterrupt();  // any other handler acknowledges and returns
}

void Machine::runInterrupts(uint64_t count) {
    std::lock_guard guard(mutex_);
    uint64_t target = timerExpiries_ + count;
    while (timerExpiries_ < target) {
        uint64_t untilDue = framesUntilTimer();
        if (untilDue == 0) {
            deliverInterrupts();
            continue;
        }
        std::size_t run = std::size_t(std::min<uint64_t>(untilDue, maxOwedFrames));
        advanceTime(run);
        renderToSink(run);
    }
}

std::size_t Machine::advance(std::size_t frames) {
    std::lock_guard guard(mutex_);
    std::size_t passed = 0;
    for (;;) {
        uint64_t untilDue = framesUntilTimer();
        if (untilDue == 0) {
            deliverInterrupts();
            return passed;
        }
        if (passed == frames) return passed;
        std::size_t run = std::size_t(std::min<uint64_t>({untilDue, frames - passed, maxOwedFrames}));
        advanceTime(run);
        renderToSink(run);
        passed += run;
    }
}

void Machine::notifyVectorSet(uint8_t number, FarAddress handler) {
    if (number != 8 || handler.segment != tickEntryVector.segment ||
        handler.offset != tickEntryVector.offset || timerHookNotified_)
        return;
    timerHookNotified_ = true;
    if (clock_ == ClockMode::RealTime) concurrent_.store(true, std::memory_order_release);
    if (timerHooked_) timerHooked_();
}

}  // namespace host

// The system's data area, at its place in conventional memory.
PlayerData& playerData = *reinterpret_cast<PlayerData*>(
    host::Machine::instance().memory() +
    host::Machine::linear(host::pspSegmentValue, host::playerDataOffset));

static_assert(host::playerDataOffset + sizeof(PlayerData) < patternBufferOffset - stackBytes,
              "PlayerData must end below the stack and the pattern buffer");
