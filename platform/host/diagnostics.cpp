#include "platform/host/diagnostics.h"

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

void diagnose(const std::string& line) {
    if (!enabled) return;
    std::string text = "muzak: " + line + "\n";
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(STDERR_FILENO, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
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
