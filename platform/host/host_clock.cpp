/*
 * Renders the machine's frames from a thread of its own, as many as the steady clock says have
 * come due, and discards their sound.
 */
#include "platform/host/host_clock.h"

#include <chrono>

namespace host {

void HostClockDriver::start() {
    if (running_.exchange(true)) return;
    thread_ = std::thread([this] { run(); });
}

void HostClockDriver::stop() {
    if (!running_.exchange(false)) return;
    thread_.join();
}

void HostClockDriver::run() {
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    double owed = 0;  // frames due but not yet rendered
    while (running_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        auto now = Clock::now();
        owed += std::chrono::duration<double>(now - last).count() * machine_.frameRate();
        last = now;
        // Only whole frames are rendered: of 220.5 due, 220 go now and 0.5 stays owed.
        auto frames = std::size_t(owed);
        owed -= double(frames);
        if (frames) machine_.render(nullptr, frames);
    }
}

}  // namespace host
