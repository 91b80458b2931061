#include "tools/play/terminal/keyboard.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <pthread.h>

#include <atomic>

namespace play {

namespace {

// What restore() needs, reachable from a signal handler on any thread: the
// modes are written before `raw` is set, and read after it is taken.
int heldFd = -1;
termios heldModes;
std::atomic<bool> raw{false};
static_assert(std::atomic<bool>::is_always_lock_free);

bool inForeground(int fd) { return isatty(fd) && tcgetpgrp(fd) == getpgrp(); }

}  // namespace

Keyboard::Keyboard(int fd) : fd_(fd), terminal_(isatty(fd)) { enter(); }

bool Keyboard::active() const { return raw; }

void Keyboard::enter() {
    if (raw || !terminal_ || !inForeground(fd_)) return;
    termios modes;
    if (tcgetattr(fd_, &modes) != 0) return;
    heldModes = modes;
    heldFd = fd_;
    // Keys as they are pressed, unseen; reads that never wait (the player
    // polls); no Ctrl-S, which would stop the status line's writes and with
    // them the player's loop. Signals from the keyboard stay on.
    modes.c_lflag &= tcflag_t(~(ICANON | ECHO | ECHONL | IEXTEN));
    modes.c_iflag &= tcflag_t(~(IXON | IXOFF));
    modes.c_cc[VMIN] = 0;
    modes.c_cc[VTIME] = 0;
    if (tcsetattr(fd_, TCSANOW, &modes) == 0) raw = true;
}

void Keyboard::restore() {
    if (!raw.exchange(false)) return;
    // A process moved to the background still puts the modes back: with
    // SIGTTOU blocked the terminal lets it.
    sigset_t ttou, before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &ttou, &before);
    tcflush(heldFd, TCIFLUSH);
    tcsetattr(heldFd, TCSANOW, &heldModes);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

std::size_t TerminalKeys::take(uint8_t* to, std::size_t room) {
    if (gone_ || !keyboard_.active()) return 0;
    static thread_local bool ttinBlocked = false;
    if (!ttinBlocked) {
        sigset_t ttin;
        sigemptyset(&ttin);
        sigaddset(&ttin, SIGTTIN);
        pthread_sigmask(SIG_BLOCK, &ttin, nullptr);
        ttinBlocked = true;
    }
    pollfd fd{keyboard_.fd(), POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0) return 0;
    if (!(fd.revents & POLLIN)) {
        if (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) gone_ = true;
        return 0;
    }
    // Out of line mode a read never waits; with input ready, 0 bytes is the
    // hang-up.
    ssize_t count = read(keyboard_.fd(), to, room);
    if (count == 0) gone_ = true;
    return count > 0 ? std::size_t(count) : 0;
}

TerminalSize terminalSize(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0) return {};
    return {size.ws_col, size.ws_row};
}

}  // namespace play
