#include "platform/host/cpu.h"

#include <chrono>
#include <thread>

namespace host {

namespace {
thread_local bool runningHandler = false;
thread_local std::mutex* heldAccessLock = nullptr;  // the lock this thread's access holds
}  // namespace

bool Cpu::inHandler() { return runningHandler; }

MainFlowAccess::MainFlowAccess(std::mutex& lock) : lock_(&lock) {
    lock.lock();
    heldAccessLock = &lock;
}

MainFlowAccess::~MainFlowAccess() {
    if (!lock_) return;
    heldAccessLock = nullptr;
    lock_->unlock();
}

void MainFlowAccess::waitInAccess() {
    std::mutex* held = heldAccessLock;
    if (held) held->unlock();
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    if (held) held->lock();
}

void Cpu::reset() {
    shared_.store(false, std::memory_order_release);
    timerInterrupts_ = 0;
}

void Cpu::take(int line) {
    if (line == 0) ++timerInterrupts_;
    FarAddress vector = memory_.vector(uint8_t(8 + line));
    if (line == 0 && vector == tickEntryVector) {
        // The platform's entry stub: every register kept, the handler run,
        // its own end of interrupt included.
        runningHandler = true;
        tickHandler();
        runningHandler = false;
    } else if (line == 0 && vector == biosTimerVector) {
        bios_.timerInterrupt();
    } else {
        pic_.endOfInterrupt();  // any other handler acknowledges and returns
    }
}

}  // namespace host
