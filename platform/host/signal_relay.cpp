#include "platform/host/signal_relay.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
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
// Each ends a process by default, and none reports a fault of the process
// itself, so none is left to end the launcher while the child runs on.
constexpr int passedOn[] = {SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM};
sigset_t relayed;  // those of passedOn not ignored, and the end marker

// The main flow tells the relay that the child has ended with a signal of its
// own: a real-time one, which the kernel hands out only after every pending
// standard signal. So a SIGTERM or SIGHUP sent before the child's end (above
// all one sent to the whole group, which also ended the child) is still
// passed on, however late the relay gets to it.
int endMarker() { return SIGRTMIN; }

std::string nameOf(int signal) { return std::string("SIG") + sigabbrev_np(signal); }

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

void relay() {
    for (;;) {
        int signal = 0;
        if (sigwait(&relayed, &signal) != 0) continue;
        {
            std::lock_guard lock(relayMutex);
            if (signal == endMarker()) {
                target = 0;
                relayLetGo.notify_all();
                continue;
            }
            if (target <= 0) {
                diagnose(nameOf(signal) + " without a child running: ending at once");
                endByDefaultAction(signal);
            }
            kill(target, signal);
        }
        diagnose(std::string("passed ") + nameOf(signal) + " on to the child");
    }
}

}  // namespace

void startSignalRelay() {
    std::lock_guard lock(relayMutex);
    if (relaying) return;
    sigemptyset(&relayed);
    for (int signal : passedOn) {
        struct sigaction current {};
        sigaction(signal, nullptr, &current);
        // A blocked signal is kept pending even where it is ignored.
        if (current.sa_handler != SIG_IGN) sigaddset(&relayed, signal);
    }
    if (sigisemptyset(&relayed)) return;
    sigaddset(&relayed, endMarker());
    pthread_sigmask(SIG_BLOCK, &relayed, nullptr);
    std::thread(relay).detach();
    relaying = true;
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
    kill(getpid(), endMarker());
    relayLetGo.wait(lock, [] { return target == 0; });
}

}  // namespace host
