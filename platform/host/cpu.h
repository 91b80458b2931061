// The processor as the system sees it: a main flow, which the interrupt
// handler interrupts between two of its accesses, never inside one.
//
// On the emulated PC the handler runs in whichever thread moves time on: the
// caller's own in virtual time; the sound device's (or the host clock's) in
// real time, from the moment the player hooks the timer. That thread holds
// the machine's lock while it moves time, which is what "interrupts
// disabled" means here; once time is shared, every access of the main flow
// takes the same lock, so it falls between two frames and never inside the
// handler or the card's rendering. Whether the handler is running is a fact
// of the thread that runs it, so nothing else ever reads it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "emu/pic.h"
#include "platform/host/bios.h"
#include "platform/host/memory.h"
#include "platform/host/process_layout.h"
#include "sequencer/sequencer.h"

namespace host {

// One access of the main flow: while time is shared it holds the machine's
// lock, and a poll inside it (waitInAccess) leaves the lock to the thread
// that moves time while it waits.
class MainFlowAccess {
public:
    MainFlowAccess() = default;
    explicit MainFlowAccess(std::mutex& lock);
    MainFlowAccess(MainFlowAccess&& other) noexcept : lock_(other.lock_) { other.lock_ = nullptr; }
    MainFlowAccess& operator=(MainFlowAccess&&) = delete;
    ~MainFlowAccess();

    // The main flow waits a moment, without the lock if its access holds it.
    static void waitInAccess();

private:
    std::mutex* lock_ = nullptr;
};

class Cpu {
public:
    Cpu(ConventionalMemory& memory, emu::Pic& pic, Bios& bios) : memory_(memory), pic_(pic), bios_(bios) {}
    void reset();

    // Each line the interrupt controller lets through, to the handler its
    // vector leads to: the player's entry, the BIOS's timer handler, or one
    // that only acknowledges.
    void takeInterrupts() {
        for (int line; (line = pic_.acknowledge()) >= 0;) take(line);
    }
    // How many of the timer's interrupts from the next on would be quiet
    // ones of the player's (sequencer.h: the handler only counts down and
    // ends them), each the only line the controller delivers: 0 where the
    // next is not. Where nothing watches the bus they may be taken by
    // takeQuietTimerInterrupts(), as the DOS entry takes them, without the
    // handler.
    unsigned quietTimerInterruptsAhead() const {
        const emu::Pic::State pic = pic_.state();
        const uint8_t pending = uint8_t(pic.requested & ~pic.mask & ~1u);
        const uint8_t subTick = playerData.subTick;
        if ((pic.mask & 1) || pic.inService != 0 || pending != 0 || subTick <= preRowSubTick ||
            !(memory_.vector(8) == tickEntryVector))
            return 0;
        return unsigned(subTick - preRowSubTick);
    }
    // `count` of those, the timer's line raised for the last of them: each
    // counted down and ended at the controller, as the handler would.
    void takeQuietTimerInterrupts(unsigned count) {
        pic_.acknowledge();
        timerInterrupts_ += count;
        sharedStore8(&playerData.subTick, uint8_t(playerData.subTick - count));
        pic_.endOfInterrupt();
    }
    // Interrupts of the timer's line taken since reset.
    uint64_t timerInterrupts() const { return timerInterrupts_; }
    // The count as a kept state of the machine had it.
    void restoreTimerInterrupts(uint64_t count) { timerInterrupts_ = count; }
    // True in the thread running the handler, while it runs.
    static bool inHandler();

    // From now on another thread moves time.
    void shareTime() { shared_.store(true, std::memory_order_release); }
    bool timeShared() const { return shared_.load(std::memory_order_acquire); }
    // Held for one access of the main flow: empty while one thread has the
    // machine, or inside the handler, whose thread holds the lock already.
    MainFlowAccess mainFlowAccess() {
        if (!shared_.load(std::memory_order_acquire) || inHandler()) return {};
        return MainFlowAccess(lock_);
    }
    // Held by the thread that moves time while it does.
    std::unique_lock<std::mutex> timeAccess() {
        if (!shared_.load(std::memory_order_acquire)) return {};
        return std::unique_lock(lock_);
    }

private:
    void take(int line);

    ConventionalMemory& memory_;
    emu::Pic& pic_;
    Bios& bios_;
    std::mutex lock_;
    std::atomic<bool> shared_{false};
    uint64_t timerInterrupts_ = 0;
};

}  // namespace host
