#include "tools/play/terminal/play_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cerrno>
#include <cstdlib>
#include <exception>

#include "tools/play/terminal/keyboard.h"

namespace play {

namespace {

// Atomics, not volatile flags: a signal may be handled on any of the
// process's threads (the sound library's among them), and lock-free
// atomics are safe in a handler.
int wakePipe[2] = {-1, -1};
std::atomic<int> interrupts{0};
std::atomic<int> endSignal{0};
std::atomic<bool> resized{false};
std::atomic<bool> suspend{false};
std::atomic<bool> continued{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

constexpr int noted[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT};
// The rest of those whose default action ends the process: each ends the
// player at once as SIGTERM does, with the terminal put back. The
// real-time signals join them.
constexpr int ending[] = {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT};
constexpr int fatal[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// A signal ignored from the start (SIGHUP under nohup) stays ignored, as
// muzak-render leaves it: the player was started to outlive its sender.
uint64_t ignoredAtStart = 0;

bool leftAlone(int signal) { return ignoredAtStart >> (signal - 1) & 1; }

template <typename Each>
void forEachEnding(Each each) {
    for (int s : ending) each(s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) each(s);
}

template <typename Each>
void forEachNoted(Each each) {
    for (int s : noted) each(s);
    forEachEnding(each);
}

void wake() {
    int saved = errno;
    [[maybe_unused]] auto n = write(wakePipe[1], "s", 1);
    errno = saved;
}

void onSignal(int signal) {
    switch (signal) {
    case SIGINT: ++interrupts; break;
    case SIGWINCH: resized = true; break;
    case SIGTSTP: suspend = true; break;
    case SIGCONT: continued = true; break;
    default: endSignal = signal; break;
    }
    wake();
}

// The handler is reset as it is entered: the signal, raised again, ends
// the process as it would have.
void onFatal(int signal) {
    Keyboard::restore();
    raise(signal);
}

void onTerminate() {
    Keyboard::restore();
    std::abort();
}

}  // namespace

PlaySignals::PlaySignals() {
    if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = onSignal;  // no SA_RESTART: a signal also ends the loop's poll
    auto noteIgnored = [](int s) {
        struct sigaction current {};
        if (sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            ignoredAtStart |= uint64_t(1) << (s - 1);
    };
    noteIgnored(SIGHUP);
    forEachEnding(noteIgnored);
    forEachNoted([&](int s) {
        if (!leftAlone(s)) sigaction(s, &action, nullptr);
    });
    action.sa_handler = onFatal;
    action.sa_flags = SA_RESETHAND;
    for (int s : fatal) sigaction(s, &action, nullptr);
    std::set_terminate(onTerminate);
    std::atexit(Keyboard::restore);
}

PlaySignals::~PlaySignals() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = SIG_DFL;
    forEachNoted([&](int s) {
        if (!leftAlone(s)) sigaction(s, &action, nullptr);
    });
}

int PlaySignals::wakeFd() const { return wakePipe[0]; }
int PlaySignals::wakeWriteFd() const { return wakePipe[1]; }

SignalsSeen PlaySignals::take() {
    char drained[64];
    while (read(wakePipe[0], drained, sizeof drained) > 0) {
    }
    SignalsSeen seen;
    seen.interrupts = interrupts;
    seen.end = endSignal;
    seen.resized = resized.exchange(false);
    seen.suspend = suspend.exchange(false);
    seen.continued = continued.exchange(false);
    return seen;
}

void stopAsSuspended() {
    // SIGSTOP, not SIGTSTP: the handler would take that one again.
    raise(SIGSTOP);
}

}  // namespace play
