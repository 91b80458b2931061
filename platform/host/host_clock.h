// Real time without a sound device: renders the machine's frames as the
// host clock passes, so the timer's interrupts arrive on time.
#pragma once

#include <atomic>
#include <thread>

#include "platform/host/machine.h"

namespace host {

class HostClockDriver {
public:
    explicit HostClockDriver(Machine& machine) : machine_(machine) {}
    ~HostClockDriver() { stop(); }
    void start();
    void stop();

private:
    void run();
    Machine& machine_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

}  // namespace host
