/*
 * Moves the emulated PC's time in runs of card frames, each cut short where the timer falls due.
 * The loops take a due interrupt first, then pass frames, which only adds to a debt that
 * renderOwed() later pays into the sink. The caller resets the timeline before use, and one move
 * must end before another begins.
 */
#include "platform/host/timeline.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace host {

namespace {

uint64_t steadyNs() {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

}  // namespace

void Timeline::movedWhileMoving() {
    std::fputs("timeline: time moved again while it was moving\n", stderr);
    std::abort();
}

// Frames still owed are dropped unrendered, and the card and the timer are left as they stand.
void Timeline::reset(ClockMode clock, CardFrames cardFrames) {
    clock_ = clock;
    cardFrames_ = cardFrames;
    frame_ = 0;
    units_ = 0;
    realTimeStartNs_ = steadyNs();
    sink_ = nullptr;
    owed_ = 0;
}

uint64_t Timeline::now() const {
    if (clock_ == ClockMode::Virtual) return units_;
    // 128 bits wide, so that the product cannot overflow before the division.
    unsigned __int128 ns = steadyNs() - realTimeStartNs_;
    return uint64_t(ns * emu::unitsPerSecond / 1'000'000'000u);
}

void Timeline::setSink(FrameSink* sink) {
    if (sink == sink_) return;
    settle();
    sink_ = sink;
}

void Timeline::renderOwed() {
    std::size_t frames = owed_;
    // Cleared before the card and the sink are called, so a settle() from either finds nothing
    // owed.
    owed_ = 0;
    if (cardFrames_ != CardFrames::mixed) {
        if (cardFrames_ == CardFrames::skipped) card_.skip(frames);
        return;
    }
    if (buffer_.size() < 2 * frames) buffer_.resize(2 * frames);
    card_.render(buffer_.data(), frames);
    if (sink_) sink_->put(buffer_.data(), frames);
}

std::size_t Timeline::advance(std::size_t frames, FrameSink* sink) {
    Moving moving(*this);
    setSink(sink);
    const uint64_t perFrame = unitsPerFrame();  // the card's voices change only in the handler
    std::size_t passed = 0;
    for (;;) {
        // Asked before the count: an expiry exactly at the end of the request is still taken in
        // this call.
        if (pit_.due()) {
            expireTimer();
            return passed;
        }
        if (passed == frames) return passed;
        // With nothing owed, 10000 frames to the timer pass as 4096, 4096 and 1808, the first two
        // rendered at once.
        std::size_t run = std::size_t(std::min<uint64_t>({framesUntilTimer(perFrame), frames - passed, maxOwedFrames}));
        pass(run, perFrame);
        passed += run;
    }
}

void Timeline::runInterrupts(uint64_t count) {
    Moving moving(*this);
    uint64_t target = pit_.expiries() + count;
    while (pit_.expiries() < target) {
        if (pit_.due()) {
            expireTimer();
            continue;
        }
        uint64_t perFrame = unitsPerFrame();
        pass(std::size_t(std::min<uint64_t>(framesUntilTimer(perFrame), maxOwedFrames)), perFrame);
    }
}

void Timeline::waitAtPoll() {
    // Waiting a frame here would move time inside the interrupt and abort.
    if (Cpu::inHandler()) return;
    if (clock_ == ClockMode::Virtual)
        waitFrame();
    else
        MainFlowAccess::waitInAccess();
}

void Timeline::waitFrame() {
    Moving moving(*this);
    if (pit_.due()) expireTimer();
    pass(1, unitsPerFrame());
}

}  // namespace host
