/*
 * Records the latest stop signal in a flag that the program polls through stopRequested() and
 * stopSignal().
 */
#include "audio/stop_request.h"

#include <csignal>

namespace audio {

namespace {

volatile std::sig_atomic_t requested = 0;

// Does nothing but store the number, as little else is allowed in a signal handler.
extern "C" void noteStop(int signal) { requested = signal; }

constexpr int standardStops[] = {SIGHUP,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM, SIGSTKFLT,
                                 SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};

}  // namespace

void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = noteStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a write blocked on a pipe returns
    // Installs the handler unless the signal is ignored at the time of the call.
    auto take = [&](int signal) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            sigaction(signal, &action, nullptr);
    };
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    for (int signal : standardStops) take(signal);
    // SIGRTMIN and SIGRTMAX are not compile-time constants in glibc, so these cannot join the
    // array.
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) take(signal);
}

bool stopRequested() { return requested != 0; }

int stopSignal() { return requested; }

}  // namespace audio
