#include "platform/host/signal_relay.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/host/diagnostics.h"

namespace host {

namespace {

std::mutex relayMutex;
std::condition_variable relayLetGo;
bool relaying = false;
pid_t target = 0;  // the running child, 0 when there is none
sigset_t blockedAtStart;
uint64_t kernelBlockedAtStart = 0, ignoredAtStart = 0;
bool startNoted = false;
sigset_t relayed;     // the signals the relay takes
int signalsFd = -1;   // reads them
int childEndFd = -1;  // an event: the main flow has seen the child end

// Every signal whose default action ends the process, but for SIGKILL and
// SIGSTOP (which cannot be taken), SIGINT and SIGQUIT (the terminal's, which
// reach the child from the terminal itself) and SIGPIPE (raised by the
// launcher's own writes, ignored while the child runs).
constexpr int standardPassedOn[] = {SIGHUP,  SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                                    SIGUSR1, SIGSEGV, SIGUSR2, SIGALRM, SIGTERM,   SIGSTKFLT,
                                    SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR, SIGSYS};

std::string nameOf(int signal) {
    if (signal >= SIGRTMIN && signal <= SIGRTMAX) {
        if (signal == SIGRTMAX) return "SIGRTMAX";
        return signal == SIGRTMIN ? "SIGRTMIN" : "SIGRTMIN+" + std::to_string(signal - SIGRTMIN);
    }
    return std::string("SIG") + sigabbrev_np(signal);
}

[[noreturn]] void endByDefaultAction(int signal) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, &byDefault, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(signal);  // delivered to this thread on return: the process ends
    _exit(128 + signal);
}

// Passed on as it came: a value queued with it goes with it.
void passOn(const signalfd_siginfo& info) {
    int signal = int(info.ssi_signo);
    {
        std::lock_guard lock(relayMutex);
        if (target <= 0) {
            diagnose(nameOf(signal) + " without a child running: ending at once");
            endByDefaultAction(signal);
        }
        if (info.ssi_code == SI_QUEUE) {
            sigval value{};
            value.sival_ptr = reinterpret_cast<void*>(uintptr_t(info.ssi_ptr));
            sigqueue(target, signal, value);
        } else {
            kill(target, signal);
        }
    }
    diagnose("passed " + nameOf(signal) + " on to the child");
}

// Every signal pending now, each passed on (or ending the launcher).
void passOnPending() {
    signalfd_siginfo info;
    for (;;) {
        ssize_t n = read(signalsFd, &info, sizeof info);
        if (n == ssize_t(sizeof info)) {
            passOn(info);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return;  // none left (the descriptor does not block)
    }
}

// The child's end is taken only after the signals pending when the main flow
// saw it: one sent before the end (above all one sent to the whole group,
// which also ended the child) is still passed on, however late the relay
// gets to it, instead of ending the launcher.
void relay() {
    pollfd watched[2] = {{signalsFd, POLLIN, 0}, {childEndFd, POLLIN, 0}};
    for (;;) {
        if (poll(watched, 2, -1) < 0) continue;
        passOnPending();
        uint64_t ends = 0;
        if (read(childEndFd, &ends, sizeof ends) != ssize_t(sizeof ends)) continue;
        passOnPending();
        std::lock_guard lock(relayMutex);
        target = 0;
        relayLetGo.notify_all();
    }
}

// The kernel's own record of a signal's action: the C library's sigaction
// refuses 32 and 33, which it keeps for itself.
struct KernelAction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    uint64_t mask;
};

// How the launcher was started: its blocked and its ignored signals, as the
// child is to get them.
void noteStart() {
    if (startNoted) return;
    startNoted = true;
    syscall(SYS_rt_sigprocmask, SIG_BLOCK, nullptr, &kernelBlockedAtStart, sizeof kernelBlockedAtStart);
    for (int signal = 1; signal <= 64; ++signal) {
        KernelAction action{};
        if (syscall(SYS_rt_sigaction, signal, nullptr, &action, sizeof action.mask) == 0 && action.handler == SIG_IGN)
            ignoredAtStart |= uint64_t(1) << (signal - 1);
    }
}

}  // namespace

void startSignalRelay() {
    std::lock_guard lock(relayMutex);
    if (relaying) return;
    noteStart();
    pthread_sigmask(SIG_BLOCK, nullptr, &blockedAtStart);
    sigemptyset(&relayed);
    auto take = [](int signal) {
        struct sigaction current {};
        sigaction(signal, nullptr, &current);
        // An ignored signal is kept pending where it is blocked; one blocked
        // from the start was meant never to arrive.
        if (current.sa_handler != SIG_IGN && !sigismember(&blockedAtStart, signal))
            sigaddset(&relayed, signal);
    };
    for (int signal : standardPassedOn) take(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) take(signal);
    if (sigisemptyset(&relayed)) return;
    signalsFd = signalfd(-1, &relayed, SFD_CLOEXEC | SFD_NONBLOCK);
    childEndFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (signalsFd < 0 || childEndFd < 0) {
        if (signalsFd >= 0) close(signalsFd);
        if (childEndFd >= 0) close(childEndFd);
        return;  // the signals keep their default actions
    }
    pthread_sigmask(SIG_BLOCK, &relayed, nullptr);
    std::thread(relay).detach();
    relaying = true;
}

// Without the relay nothing of the launcher's own is blocked or ignored
// before the child: what stands now is what the launcher was started with.
uint64_t signalsBlockedAtStart() {
    std::lock_guard lock(relayMutex);
    noteStart();
    return kernelBlockedAtStart;
}

uint64_t signalsIgnoredAtStart() {
    std::lock_guard lock(relayMutex);
    noteStart();
    return ignoredAtStart;
}

pid_t spawnRelayedChild(const std::function<pid_t()>& spawn) {
    std::lock_guard lock(relayMutex);
    pid_t pid = spawn();
    if (relaying && pid > 0) target = pid;
    return pid;
}

void endRelayedChild() {
    std::unique_lock lock(relayMutex);
    if (target <= 0) return;
    uint64_t one = 1;
    while (write(childEndFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
    relayLetGo.wait(lock, [] { return target == 0; });
}

}  // namespace host
