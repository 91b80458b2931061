#include "platform/host/child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/diagnostics.h"
#include "platform/host/machine.h"
#include "platform/host/signal_relay.h"
#include "platform/host/standard_descriptors.h"

extern char** environ;

namespace host {

namespace {

// SIGINT and SIGQUIT while the child runs: ignored here, as system() does,
// so that a Ctrl-C from the terminal ends the child and the launcher still
// fades out. SIGPIPE too: a write of the launcher's own into a pipe whose
// reader has gone (the sound device's file, standard error) fails instead of
// ending it. The child gets them, as every signal, with their default
// action, unless the launcher was started with them ignored (a background
// job of a shell without job control, nohup): then they stay ignored in the
// child too.
class ChildTimeSignalsIgnored {
public:
    ChildTimeSignalsIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        for (int i = 0; i < count; ++i) sigaction(signals_[i], &ignore, &saved_[i]);
    }
    ~ChildTimeSignalsIgnored() { restore(); }
    void restore() {
        if (restored_) return;
        restored_ = true;
        for (int i = 0; i < count; ++i) sigaction(signals_[i], &saved_[i], nullptr);
    }
    ChildTimeSignalsIgnored(const ChildTimeSignalsIgnored&) = delete;
    ChildTimeSignalsIgnored& operator=(const ChildTimeSignalsIgnored&) = delete;

private:
    static constexpr int count = 3;
    static constexpr int signals_[count] = {SIGINT, SIGQUIT, SIGPIPE};
    struct sigaction saved_[count];
    bool restored_ = false;
};

// What the child's start needs, made before the vfork: until its exec the
// child runs in the launcher's memory, on its stack, while the launcher
// waits; only system calls run there (the launcher's other threads may hold
// any lock), with every signal blocked until the actions are the child's.
struct ChildStart {
    pid_t launcher;
    bool placeholder[3];
    uint64_t blocked, ignored;  // as the launcher was started with them
    int report;                 // the exec's failure goes here, close-on-exec
};

// The kernel's record of a signal's action (the C library's sigaction
// refuses 32 and 33).
struct KernelAction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    uint64_t mask;
};

// In the child: tied to the launcher's end, with every signal at its
// default action but those the launcher was started with ignored, the
// launcher's start mask, its standard descriptors (one it was started
// without, closed) and no other file; then the program.
[[noreturn]] void startChild(const ChildStart& s, const char* path, char* const* argv) {
    const uint64_t all = ~uint64_t(0);
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, &all, nullptr, sizeof all);
    // Whatever ends the launcher first (SIGKILL, or 32 or 33, which the
    // relay cannot take), the child ends with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != s.launcher) _exit(127);
    for (int signal = 1; signal <= 64; ++signal) {
        if (signal == SIGKILL || signal == SIGSTOP) continue;
        KernelAction action{};
        action.handler = s.ignored >> (signal - 1) & 1 ? SIG_IGN : SIG_DFL;
        syscall(SYS_rt_sigaction, signal, &action, nullptr, sizeof action.mask);
    }
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, &s.blocked, nullptr, sizeof s.blocked);
    for (int fd = 0; fd <= 2; ++fd)
        if (s.placeholder[fd]) close(fd);
    // All above 2 but the report, which the exec closes.
    if (s.report > 3) syscall(SYS_close_range, 3u, unsigned(s.report - 1), 0u);
    syscall(SYS_close_range, unsigned(s.report + 1), ~0u, 0u);
    execve(path, argv, environ);
    int error = errno;
    (void)!write(s.report, &error, sizeof error);
    _exit(127);
}

}  // namespace

void runChild(const char* name, const ExecParams&) {
    std::string path = std::string("./") + name;
    std::vector<char*> argv;
    argv.push_back(path.data());
    std::vector<std::string> arguments = Machine::instance().dos().arguments();
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);

    ChildStart start{getpid(), {}, signalsBlockedAtStart(), signalsIgnoredAtStart(), -1};
    for (int fd = 0; fd <= 2; ++fd) start.placeholder[fd] = isPlaceholder(fd);
    ChildTimeSignalsIgnored ignored;
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        diagnose(std::string("cannot run ") + name + ": " + std::strerror(errno));
        return;
    }
    start.report = report[1];
    int error = 0;
    pid_t pid = spawnRelayedChild([&] {
        pid_t child = vfork();
        if (child == 0) startChild(start, path.c_str(), argv.data());
        if (child < 0) error = errno;
        return child;
    });
    close(report[1]);
    if (pid > 0) {
        // Nothing to read once the exec has closed the report: it ran.
        ssize_t got;
        while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
        }
        if (got != ssize_t(sizeof error)) error = 0;
    }
    close(report[0]);
    if (pid < 0 || error != 0) {
        if (pid > 0) {
            endRelayedChild();
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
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
    ignored.restore();
    int status = 0;
    pid_t reaped;
    while ((reaped = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (reaped == pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        diagnose(std::string(name) + " " + describeWaitStatus(status));
}

}  // namespace host
