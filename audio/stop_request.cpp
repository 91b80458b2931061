#include "audio/stop_request.h"

#include <csignal>

namespace audio {

namespace {

volatile std::sig_atomic_t requested = 0;

extern "C" void noteStop(int signal) { requested = signal; }

}  // namespace

void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = noteStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a write blocked on a pipe returns
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // The terminal's hang-up too, unless the program was started to outlive
    // it (nohup): then it stays ignored.
    struct sigaction hangUp {};
    if (sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN) sigaction(SIGHUP, &action, nullptr);
}

bool stopRequested() { return requested != 0; }

int stopSignal() { return requested; }

}  // namespace audio
