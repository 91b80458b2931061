// Standard input as a keyboard while the player runs: the terminal's echo
// and line editing off, and its modes put back as they were on every way
// out, with whatever was typed and not read dropped, so that none of it
// reaches the shell.
#pragma once

#include <atomic>

#include "tools/play/terminal/device_play.h"

namespace play {

// One at a time: the modes to put back are kept where a signal handler can
// reach them.
class Keyboard {
public:
    // Takes `fd` out of line mode when it is a terminal and this process is
    // in its foreground (a process in the background that touched it would
    // be stopped). Ctrl-C and Ctrl-Z still send their signals.
    explicit Keyboard(int fd);
    ~Keyboard() { restore(); }
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // Keys can be read: the terminal is out of line mode.
    bool active() const;
    int fd() const { return fd_; }

    // Back out of line mode, with the modes the terminal has now, after the
    // process was stopped and continued (the shell may have set them
    // meanwhile) or brought to the foreground; nothing while the process is
    // in the background, or once it is out of line mode.
    void enter();
    // The modes as they were, and pending input dropped. Safe in a signal
    // handler; does nothing when they are already back.
    static void restore();

private:
    int fd_;
    bool terminal_;
};

// The keyboard's bytes for the device's thread, read without waiting while
// the terminal is out of line mode (in the foreground). A read that the
// terminal would answer by stopping the process (it went to the
// background meanwhile) fails instead: SIGTTIN is blocked in the reading
// thread.
class TerminalKeys final : public KeySource {
public:
    explicit TerminalKeys(const Keyboard& keyboard) : keyboard_(keyboard) {}
    std::size_t take(uint8_t* to, std::size_t room) override;
    // Standard input has hung up: no keys will come.
    bool gone() const { return gone_; }

private:
    const Keyboard& keyboard_;
    std::atomic<bool> gone_{false};
};

// The size of the terminal at `fd`; 0 when it is not one or does not say.
struct TerminalSize {
    int columns = 0, rows = 0;
};
TerminalSize terminalSize(int fd);

}  // namespace play
