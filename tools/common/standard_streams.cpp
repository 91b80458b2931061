/*
 * Deals with standard descriptors that are closed, cannot be written or have lost their reader.
 * holdStandardDescriptors() has to run before the program opens other files, since a free low
 * number goes to the next file opened. The output functions write through stdio and after a
 * failure ask whether the pipe's reader has gone, in which case the process ends by SIGPIPE
 * without a message.
 */
#include "tools/common/standard_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace tools {

namespace {

bool isClosed(int fd) { return ::fcntl(fd, F_GETFD) < 0 && errno == EBADF; }

std::string reason(int error) {
    return error ? std::string(": ") + std::strerror(error) : std::string();
}

}  // namespace

StandardStreams holdStandardDescriptors() {
    // All three are tested before the first open, which would itself take a free number and hide
    // that it was closed.
    StandardStreams closed{isClosed(0), isClosed(1), isClosed(2)};
    const bool was[3] = {closed.inputClosed, closed.outputClosed, closed.errorClosed};
    for (int fd = 0; fd < 3; ++fd) {
        if (!was[fd]) continue;
        // The lowest free number: this one, as those below it are taken.
        int held = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
    return closed;
}

void failWritesPastTheSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

bool standardOutputReaderGone() {
    struct stat info {};
    if (::fstat(1, &info) != 0 || !S_ISFIFO(info.st_mode)) return false;
    // The write end of a pipe without a reader polls as an error.
    pollfd out{1, POLLOUT, 0};
    return ::poll(&out, 1, 0) == 1 && (out.revents & POLLERR);
}

void endIfReaderGone() {
    if (!standardOutputReaderGone()) return;
    // raise() ends the process only if SIGPIPE is neither ignored nor blocked, so both are undone
    // first.
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    ::sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
    ::raise(SIGPIPE);
}

bool writeStandardOutput(const std::string& text, std::string* error) {
    errno = 0;
    bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    ok = std::fflush(stdout) == 0 && ok;
    if (!ok) {
        endIfReaderGone();
        *error = "cannot write standard output" + reason(errno);
    }
    return ok;
}

int finishStandardOutput(const char* program, int status) {
    errno = 0;
    bool flushed = std::fflush(stdout) == 0;
    if (!flushed || std::ferror(stdout)) endIfReaderGone();
    if (flushed && !std::ferror(stdout)) return status;
    // A flush that succeeds with the error flag set means an earlier write failed; errno no longer
    // tells why, so no reason is given.
    std::fprintf(stderr, "%s: cannot write standard output%s\n", program, reason(flushed ? 0 : errno).c_str());
    return 1;
}

}  // namespace tools
