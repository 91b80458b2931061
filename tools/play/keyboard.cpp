#include "tools/play/keyboard.h"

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

Keyboard::Keyboard(int fd) : fd_(fd) { enter(); }

bool Keyboard::active() const { return raw; }

void Keyboard::enter() {
    if (raw || !inForeground(fd_)) return;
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

int terminalColumns(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

}  // namespace play
