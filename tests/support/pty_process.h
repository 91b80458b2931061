// Running a program of the build on a pseudo-terminal of its own, as a
// person at a terminal would: in the terminal's foreground, beside a
// session leader that stands for the shell, with standard input, output
// and error all on it. The test types on the master side and reads
// what the program wrote there.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test {

class PtyProcess {
public:
    // `inBackground`: the program in a process group of its own, out of the
    // terminal's foreground, as a shell's `program &` starts it, until
    // toForeground().
    PtyProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::filesystem::path& cwd, const std::vector<std::string>& env, int columns = 80,
               bool inBackground = false);
    ~PtyProcess();
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;

    // The program's process (the leader's child, not the test's).
    pid_t pid() const { return pid_; }
    bool stopped() const;
    void type(const std::string& keys);
    void resize(int columns);
    // The program's group made the terminal's foreground, as a shell's fg
    // does for a job that runs: without SIGCONT.
    void toForeground();
    // Stops the terminal's output (the program's writes to it wait), as a
    // terminal that has fallen behind does, or lets it go on.
    void holdOutput(bool held);
    // Everything the program has written to the terminal so far.
    std::string output();
    // The wait status.
    int wait();

    // The terminal's modes as they are now, seen from the test's side.
    termios modes() const;
    // Bytes typed that no one has read.
    int unreadInput() const;
    // The modes as the terminal had them before the program started.
    const termios& modesBefore() const { return before_; }

private:
    void readOutput();

    pid_t pid_ = -1;
    pid_t leader_ = -1;
    int report_ = -1;  // the leader writes the program's pid, then its wait status
    int master_ = -1;
    int slave_ = -1;  // kept open, so the terminal outlives the program
    termios before_{};
    std::thread reader_;
    void drainOutput();
    std::mutex outputLock_;
    std::string output_;
    std::atomic<bool> stopping_{false};
    bool waited_ = false;
    int status_ = 0;
};

// The modes a program might leave changed: input, output and local flags
// and the control characters.
bool sameModes(const termios& a, const termios& b);

}  // namespace test
