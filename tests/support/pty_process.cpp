#include "support/pty_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/process.h"

namespace test {

namespace {

// The leader's, for the handler that hands the terminal to the program.
int leaderTerminal = -1;
pid_t programGroup = -1;

extern "C" void giveTerminal(int) { tcsetpgrp(leaderTerminal, programGroup); }

}  // namespace

PtyProcess::PtyProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const std::filesystem::path& cwd, const std::vector<std::string>& env, int columns,
                       bool inBackground) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = (unsigned short)columns;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    tcgetattr(slave_, &before_);

    ExecStrings strings(args, env);

    // A session leader holds the terminal, as a shell would: were the
    // program the leader, its exit would hang the terminal up, and that
    // drops unread input by itself.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    leader_ = fork();
    if (leader_ < 0) throw std::runtime_error("fork");
    if (leader_ == 0) {
        // Only async-signal-safe calls between fork and exec.
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        pid_t program_ = fork();
        if (program_ == 0) {
            if (inBackground) setpgid(0, 0);
            dup2(slave_, 0);
            dup2(slave_, 1);
            dup2(slave_, 2);
            if (chdir(cwd.c_str()) != 0) _exit(126);
            execve(program.c_str(), strings.argv(), strings.envp());
            _exit(127);
        }
        // The keyboard's signals reach the whole foreground group: the
        // leader stays out of them.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        for (int signal : {SIGINT, SIGQUIT, SIGTSTP, SIGHUP, SIGTTIN, SIGTTOU}) sigaction(signal, &ignore, nullptr);
        if (inBackground) {
            setpgid(program_, program_);  // whichever of the two comes first
            leaderTerminal = slave_;
            programGroup = program_;
            struct sigaction give {};
            give.sa_handler = giveTerminal;
            sigaction(SIGUSR1, &give, nullptr);
        }
        [[maybe_unused]] ssize_t n = write(report[1], &program_, sizeof program_);
        int status = 0;
        while (waitpid(program_, &status, 0) < 0 && errno == EINTR) {
        }
        n = write(report[1], &status, sizeof status);
        while (true) pause();
    }
    close(report[1]);
    report_ = report[0];
    if (read(report_, &pid_, sizeof pid_) != sizeof pid_) throw std::runtime_error("no program started");
    reader_ = std::thread([this] { readOutput(); });
}

PtyProcess::~PtyProcess() {
    if (!waited_) {
        kill(pid_, SIGKILL);
        kill(pid_, SIGCONT);
        // The leader has to be alive here, as it reaps the program and reports the status; it is
        // killed afterwards.
        wait();
    }
    kill(leader_, SIGKILL);
    waitpid(leader_, nullptr, 0);
    close(report_);
    // The thread notices the flag at its next idle poll, within about 100 ms. The descriptors are
    // closed after the join because it still reads master_.
    stopping_ = true;
    if (reader_.joinable()) reader_.join();
    close(slave_);
    close(master_);
}

void PtyProcess::readOutput() {
    char buffer[4096];
    while (true) {
        pollfd fd{master_, POLLIN, 0};
        // The test holds the slave open, so the program's exit causes no hang-up; the timeout is
        // what lets the loop see stopping_.
        if (poll(&fd, 1, 100) < 0 && errno != EINTR) return;
        if (!(fd.revents & POLLIN)) {
            if (stopping_ || (fd.revents & (POLLHUP | POLLERR))) return;
            continue;
        }
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) return;
        std::lock_guard lock(outputLock_);
        output_.append(buffer, std::size_t(n));
    }
}

void PtyProcess::type(const std::string& keys) {
    // The terminal treats these as keystrokes: byte 3 raises SIGINT while signal keys are enabled.
    if (write(master_, keys.data(), keys.size()) != ssize_t(keys.size())) throw std::runtime_error("typing");
}

void PtyProcess::resize(int columns) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = (unsigned short)columns;
    ioctl(master_, TIOCSWINSZ, &size);  // the terminal sends SIGWINCH to its foreground
}

void PtyProcess::toForeground() { kill(leader_, SIGUSR1); }

void PtyProcess::holdOutput(bool held) { tcflow(slave_, held ? TCOOFF : TCOON); }

// What the program wrote before it ended may still be on its way through
// the terminal's buffers, or read and not yet kept: wait until nothing is
// waiting to be read and the output has stood for a while.
void PtyProcess::drainOutput() {
    std::size_t kept = SIZE_MAX;
    for (int round = 0; round < 100; ++round) {
        int waiting = 0;
        ioctl(master_, FIONREAD, &waiting);
        std::size_t now = output().size();
        if (waiting == 0 && now == kept) return;
        kept = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string PtyProcess::output() {
    // The thread fills the string in its own time, so the last output may still be missing just
    // after wait() returns.
    std::lock_guard lock(outputLock_);
    return output_;
}

int PtyProcess::wait() {
    if (!waited_) {
        if (read(report_, &status_, sizeof status_) != sizeof status_) status_ = -1;
        waited_ = true;
        drainOutput();
    }
    return status_;
}

bool PtyProcess::stopped() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The line reads like "123 (name) T ...", and the name may itself contain parentheses, so the
    // search starts from the last one. For a process already reaped the line is empty and the
    // answer is false.
    std::size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && (line[end + 2] == 'T' || line[end + 2] == 't');
}

termios PtyProcess::modes() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now;
}

int PtyProcess::unreadInput() const {
    // In line mode the terminal counts only whole lines: out of it, every byte.
    termios now = modes(), bytes = now;
    bytes.c_lflag &= tcflag_t(~ICANON);
    // TCSANOW leaves waiting input in place. The modes belong to the terminal and are shared with
    // the program, so they are put back right after counting.
    tcsetattr(slave_, TCSANOW, &bytes);
    int count = -1;
    ioctl(slave_, FIONREAD, &count);
    tcsetattr(slave_, TCSANOW, &now);
    return count;
}

bool sameModes(const termios& a, const termios& b) {
    // Control flags and line speeds are not compared.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace test
