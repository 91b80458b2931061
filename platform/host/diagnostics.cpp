#include "platform/host/diagnostics.h"

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace host {

namespace {
std::atomic<bool> enabled{false};
}

bool diagnosticsRequested(const char* variable) {
    return variable && *variable && std::strcmp(variable, "0") != 0;
}

void enableDiagnostics(bool on) { enabled = on; }

bool diagnosticsEnabled() { return enabled; }

namespace {

// A write into a pipe whose reader has gone raises SIGPIPE in the writing
// thread, which by default ends the process. Here it is held blocked for the
// write and, if the write raised it, taken back, so a line nobody can read
// is dropped without a trace.
class BrokenPipeSignalHeld {
public:
    BrokenPipeSignalHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &saved_);
        sigset_t pending;
        sigpending(&pending);
        pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~BrokenPipeSignalHeld() {
        if (raised_ && !pendingBefore_) {
            timespec now{};
            while (sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }
    BrokenPipeSignalHeld(const BrokenPipeSignalHeld&) = delete;
    BrokenPipeSignalHeld& operator=(const BrokenPipeSignalHeld&) = delete;
    void writeFailedWith(int error) { raised_ = raised_ || error == EPIPE; }

private:
    sigset_t pipe_;
    sigset_t saved_;
    bool pendingBefore_ = false;
    bool raised_ = false;
};

}  // namespace

void diagnose(const std::string& line) {
    if (!enabled) return;
    std::string text = "muzak: " + line + "\n";
    const char* p = text.data();
    std::size_t left = text.size();
    BrokenPipeSignalHeld held;
    while (left > 0) {
        ssize_t n = write(STDERR_FILENO, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) held.writeFailedWith(errno);
        if (n <= 0) return;  // dropped: there is nowhere else to say it
        p += n;
        left -= std::size_t(n);
    }
}

std::string describeWaitStatus(int status) {
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        int signal = WTERMSIG(status);
        return "was killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")" +
               (WCOREDUMP(status) ? ", core dumped" : "");
    }
    return "ended with wait status " + std::to_string(status);
}

}  // namespace host
