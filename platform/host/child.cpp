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
#include "platform/host/standard_descriptors.h"

extern char** environ;

namespace host {

namespace {

// SIGINT and SIGQUIT while the child runs: ignored here, as system() does,
// so that a Ctrl-C from the terminal ends the child and the launcher still
// fades out. SIGPIPE too: a write of the launcher's own into a pipe whose
// reader has gone (the sound device's file, standard error) fails instead of
// ending it. The child gets them with their default action, unless the
// launcher was started with them ignored (a background job of a shell
// without job control, nohup): then they stay ignored in the child too.
class ChildTimeSignalsIgnored {
public:
    ChildTimeSignalsIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigemptyset(&toDefault_);
        for (int i = 0; i < count; ++i) {
            sigaction(signals_[i], &ignore, &saved_[i]);
            if (saved_[i].sa_handler != SIG_IGN) sigaddset(&toDefault_, signals_[i]);
        }
    }
    ~ChildTimeSignalsIgnored() { restore(); }
    void restore() {
        if (restored_) return;
        restored_ = true;
        for (int i = 0; i < count; ++i) sigaction(signals_[i], &saved_[i], nullptr);
    }
    ChildTimeSignalsIgnored(const ChildTimeSignalsIgnored&) = delete;
    ChildTimeSignalsIgnored& operator=(const ChildTimeSignalsIgnored&) = delete;
    const sigset_t& toDefaultInChild() const { return toDefault_; }

private:
    static constexpr int count = 3;
    static constexpr int signals_[count] = {SIGINT, SIGQUIT, SIGPIPE};
    struct sigaction saved_[count];
    sigset_t toDefault_;
    bool restored_ = false;
};

// The child gets the launcher's standard descriptors as the launcher got
// them (one that was closed, closed) and nothing else: neither the module's
// handle (DOS would hand it on; a host program has no use for it) nor any
// file of a library's, whether or not it was opened close-on-exec.
class ChildDescriptors {
public:
    ChildDescriptors() {
        posix_spawn_file_actions_init(&actions_);
        for (int fd = 0; fd <= 2; ++fd)
            if (isPlaceholder(fd)) posix_spawn_file_actions_addclose(&actions_, fd);
        posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    }
    ~ChildDescriptors() { posix_spawn_file_actions_destroy(&actions_); }
    ChildDescriptors(const ChildDescriptors&) = delete;
    ChildDescriptors& operator=(const ChildDescriptors&) = delete;
    const posix_spawn_file_actions_t* actions() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

void runChild(const char* name, const ExecParams&) {
    std::string path = std::string("./") + name;
    std::vector<char*> argv;
    argv.push_back(path.data());
    std::vector<std::string> arguments = Machine::instance().dos().arguments();
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);

    ChildTimeSignalsIgnored ignored;
    ChildDescriptors descriptors;
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigdefault(&attributes, &ignored.toDefaultInChild());
    // The relayed signals are blocked here; the child starts with the mask
    // the launcher was started with.
    posix_spawnattr_setsigmask(&attributes, &signalsBlockedAtStart());
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    int error = 0;
    pid_t pid = spawnRelayedChild([&] {
        pid_t child;
        error = posix_spawn(&child, path.c_str(), descriptors.actions(), &attributes, argv.data(), environ);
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
    ignored.restore();
    int status = 0;
    pid_t reaped;
    while ((reaped = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (reaped == pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        diagnose(std::string(name) + " " + describeWaitStatus(status));
}

}  // namespace host
