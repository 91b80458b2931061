#include "platform/host/child.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/diagnostics.h"
#include "platform/host/machine.h"
#include "platform/host/signal_relay.h"

extern char** environ;

namespace host {

namespace {

// SIGINT and SIGQUIT while the child runs: ignored here, as system() does,
// so that a Ctrl-C from the terminal ends the child and the launcher still
// fades out. The child gets them with their default action, unless the
// launcher was started with them ignored (a background job of a shell
// without job control): then they stay ignored in the child too.
class TerminalSignalsIgnored {
public:
    TerminalSignalsIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigemptyset(&toDefault_);
        for (int i = 0; i < 2; ++i) {
            sigaction(signals_[i], &ignore, &saved_[i]);
            if (saved_[i].sa_handler != SIG_IGN) sigaddset(&toDefault_, signals_[i]);
        }
    }
    ~TerminalSignalsIgnored() { restore(); }
    void restore() {
        if (restored_) return;
        restored_ = true;
        for (int i = 0; i < 2; ++i) sigaction(signals_[i], &saved_[i], nullptr);
    }
    TerminalSignalsIgnored(const TerminalSignalsIgnored&) = delete;
    TerminalSignalsIgnored& operator=(const TerminalSignalsIgnored&) = delete;
    const sigset_t& toDefaultInChild() const { return toDefault_; }

private:
    static constexpr int signals_[2] = {SIGINT, SIGQUIT};
    struct sigaction saved_[2];
    sigset_t toDefault_;
    bool restored_ = false;
};

}  // namespace

void runChild(const char* name, const ExecParams&) {
    std::string path = std::string("./") + name;
    std::vector<char*> argv;
    argv.push_back(path.data());
    std::vector<std::string> arguments = Machine::instance().dos().arguments();
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);

    TerminalSignalsIgnored terminal;
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t empty;
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(&attributes, &terminal.toDefaultInChild());
    posix_spawnattr_setsigmask(&attributes, &empty);  // the relayed signals are blocked here
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    int error = 0;
    pid_t pid = spawnRelayedChild([&] {
        pid_t child;
        error = posix_spawn(&child, path.c_str(), nullptr, &attributes, argv.data(), environ);
        return error == 0 ? child : -1;
    });
    posix_spawnattr_destroy(&attributes);
    if (pid < 0) {
        diagnose(std::string("cannot run ") + name + ": " + std::strerror(error));
        return;
    }
    // Waited for without reaping first: until the relay has let go of the
    // child, its pid stays the child's.
    siginfo_t info;
    while (waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    // Once the child is gone, every signal does to the launcher what it
    // does before the child starts.
    endRelayedChild();
    terminal.restore();
    int status = 0;
    pid_t reaped;
    while ((reaped = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (reaped == pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        diagnose(std::string(name) + " " + describeWaitStatus(status));
}

}  // namespace host
