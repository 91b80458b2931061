// The emulated PC on which the system runs on Linux: conventional memory,
// the port bus with its devices and trace, the interrupt vector table, the
// timeline that the card's frames and the timer's interrupts share, and the
// state of the DOS services.
//
// The system's data is global, so there is one machine per process; reset()
// makes it new.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "emu/gf1_card.h"
#include "emu/pic.h"
#include "emu/pit.h"
#include "launcher/layout.h"
#include "platform/platform.h"

namespace host {

// Where the launcher's process lies in conventional memory: the PSP, the
// program image at PSP:0x100, PlayerData inside it, the stack below
// PSP:0x8100 and the pattern buffer from there.
constexpr uint16_t pspSegmentValue = 0x1000;
constexpr uint16_t playerDataOffset = 0x1000;  // in the PSP's segment
using ::conventionalTopSegment;
constexpr uint32_t conventionalSize = 0x100000;
constexpr FarAddress biosTimerVector = {0xFEA5, 0xF000};
constexpr FarAddress tickEntryVector = {0x0104, pspSegmentValue};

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

// "out8 323 4c", "in8 325 00", "dos 4c 00": lower-case hex, no prefix.
std::string formatEvent(const TraceEvent& event);

using TraceListener = std::function<void(const TraceEvent&)>;

// Where the card's frames go as time passes: interleaved stereo, in order.
class FrameSink {
public:
    virtual void put(const float* frames, std::size_t count) = 0;

protected:
    ~FrameSink() = default;
};

// A sink that hands the frames to a function.
class FunctionSink final : public FrameSink {
public:
    explicit FunctionSink(std::function<void(const float*, std::size_t)> function)
        : function_(std::move(function)) {}
    void put(const float* frames, std::size_t count) override { function_(frames, count); }

private:
    std::function<void(const float*, std::size_t)> function_;
};

enum class ClockMode { Virtual, RealTime };

class Machine {
public:
    static Machine& instance();

    struct Options {
        ClockMode clock = ClockMode::Virtual;
        std::vector<std::string> arguments;  // the launcher's own, without argv[0]
        // Unset: a colour adapter, whose status port 0x3DA shows the vertical
        // retrace. Set: the port reads this constant, as on a machine with
        // only a monochrome adapter (0xFF, nothing answers) or a status that
        // never toggles.
        std::optional<uint8_t> fixedDisplayStatus;
    };
    void reset(const Options& options);
    void reset() { reset(Options{}); }

    // Conventional memory.
    uint8_t* memory() { return memory_.data(); }
    static uint32_t linear(uint16_t segment, uint16_t offset) {
        return uint32_t(segment) * 16 + offset;
    }

    // The port bus, as the system reaches it.
    void portWrite8(uint16_t port, uint8_t value);
    void portWrite16(uint16_t port, uint16_t value);
    uint8_t portRead8(uint16_t port);

    // The trace. Tracing is off after reset.
    void setTracing(bool on) { tracing_ = on; }
    const std::vector<TraceEvent>& trace() const { return trace_; }
    std::vector<std::string> formattedTrace() const;
    void clearTrace() { trace_.clear(); }
    // Called for every event as it happens (with or without the stored trace).
    void setTraceListener(TraceListener listener);
    void traceDos(std::string call);

    // Time. frame() counts the card's output frames since reset.
    uint64_t frame() const { return frame_; }
    uint64_t interruptCount() const { return interrupts_; }
    ClockMode clockMode() const { return clock_; }
    // Renders `frames` frames into `out` (interleaved stereo, may be null),
    // delivering the timer's interrupts between the frames where they fall.
    // Both clock drivers move the machine with this.
    void render(float* out, std::size_t frames);
    // Virtual time: moves time on by up to `frames` frames, stopping just
    // after the timer's period next ends (which raises interrupt 8 unless
    // the line is masked or busy); returns the frames that passed.
    std::size_t advance(std::size_t frames);
    // Virtual time: advance until the timer's period has ended `count` more
    // times.
    void runInterrupts(uint64_t count);
    // Virtual time: the frames that advance, runInterrupts and the
    // display-status polls of the fade pass go here (nullptr: nowhere). They
    // come in larger runs, later, but always before the card is next
    // reached or the sink changes; flushFrames() hands over what is owed.
    void setFrameSink(FrameSink* sink);
    void flushFrames();

    // Devices.
    // The card, up to date: frames owed to the sink are rendered first.
    emu::Gf1Card& card() {
        flushFrames();
        return card_;
    }
    emu::Pit& pit() { return pit_; }
    emu::Pic& pic() { return pic_; }

    // DOS state.
    const std::vector<std::string>& arguments() const { return arguments_; }
    uint16_t blockParagraphs() const { return blockParagraphs_; }
    void setBlockParagraphs(uint16_t paragraphs) { blockParagraphs_ = paragraphs; }
    int exitCode() const { return exitCode_; }
    void setExitCode(int code) { exitCode_ = code; }
    // Replaces the running of "main.pcx" (tests); the default spawns it.
    using ExecHandler = std::function<void(const char* name, const ExecParams& params)>;
    void setExecHandler(ExecHandler handler) { exec_ = std::move(handler); }
    const ExecHandler& execHandler() const { return exec_; }
    // Called (outside the machine lock) when interrupt 8 first gets the
    // player's entry: the real-time driver starts the sound then.
    void setTimerHookListener(std::function<void()> listener) { timerHooked_ = std::move(listener); }
    void notifyVectorSet(uint8_t number, FarAddress handler);

    std::recursive_mutex& lock() { return mutex_; }

private:
    Machine();
    void record(TraceEvent::Kind kind, uint8_t width, uint16_t port, uint32_t value);
    uint64_t unitsPerFrame() const;
    uint64_t timerPeriodUnits() const;
    uint64_t framesUntilTimer() const;
    void advanceTime(std::size_t frames);  // the timer's phase, the clock and the frame count
    void renderLocked(float* out, std::size_t frames);
    void renderToSink(std::size_t frames);
    void flushFramesLocked() {
        if (owedFrames_ != 0) renderOwedFrames();
    }
    void renderOwedFrames();
    void deliverInterrupts();
    void runInterrupt(int line);
    uint8_t displayStatus();
    void buildPsp();

    std::vector<uint8_t> memory_;
    emu::Gf1Card card_;
    emu::Pit pit_;
    emu::Pic pic_;

    std::unique_lock<std::recursive_mutex> portLock();
    bool plainCardAccess(uint16_t port) const;
    // Every other access: locked when another thread renders, traced, and
    // routed to the device at the port.
    [[gnu::noinline]] void portWrite8Bus(uint16_t port, uint8_t value);
    [[gnu::noinline]] void portWrite16Bus(uint16_t port, uint16_t value);

    std::recursive_mutex mutex_;
    std::atomic<bool> concurrent_{false};  // another thread renders: port accesses lock
    bool tracing_ = false;
    bool inInterrupt_ = false;
    std::vector<TraceEvent> trace_;
    TraceListener listener_;

    ClockMode clock_ = ClockMode::Virtual;
    uint64_t frame_ = 0;
    uint64_t interrupts_ = 0;
    // Timer phase in units of 1/617,400 input ticks, so that a frame of a
    // card with N voices is exactly 1,193,182 x N units.
    uint64_t timerPhase_ = 0;
    uint64_t timeUnits_ = 0;       // since reset, same units
    uint64_t timerExpiries_ = 0;   // timer periods that ended, delivered or not
    std::vector<float> scratch_;
    FrameSink* frameSink_ = nullptr;
    static constexpr std::size_t maxOwedFrames = 4096;
    std::size_t owedFrames_ = 0;  // frames of time passed that the card has not rendered yet
    std::vector<float> owed_;
    uint64_t realTimeStartNs_ = 0;

    std::vector<std::string> arguments_;
    uint16_t blockParagraphs_ = 0;
    int exitCode_ = -1;
    ExecHandler exec_;
    std::function<void()> timerHooked_;
    bool timerHookNotified_ = false;
    std::optional<uint8_t> fixedDisplayStatus_;
};

// Conventional-memory layout helpers for tests and tools.
inline uint8_t* conventional(uint16_t segment, uint16_t offset) {
    return Machine::instance().memory() + Machine::linear(segment, offset);
}

}  // namespace host
