/*
 * Starts a program with posix_spawn, collects its output through two pipes and hands back its wait
 * status. The argument and environment arrays are built first, then a list of descriptor changes
 * is carried out in the child before it executes the program. The parent keeps just the read ends,
 * which are drained to their end before the child is reaped.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

extern char** environ;

namespace test {

ExecStrings::ExecStrings(const std::vector<std::string>& args, const std::vector<std::string>& env) : args_(args) {
    std::map<std::string, std::string> environment;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        // Keyed by the name before '=', so an entry from env replaces the inherited one instead of
        // standing beside it.
        environment[entry.substr(0, entry.find('='))] = entry;
    }
    for (const auto& entry : env) environment[entry.substr(0, entry.find('='))] = entry;
    for (auto& [key, entry] : environment) env_.push_back(entry);
    // Pointers are taken once args_ and env_ are complete: growing a vector moves its strings, and
    // short ones keep their characters inside the object.
    for (auto& s : args_) argv_.push_back(s.data());
    argv_.push_back(nullptr);
    for (auto& s : env_) envp_.push_back(s.data());
    envp_.push_back(nullptr);
}

bool ProcessResult::exitedWith(int code) const {
    // A program killed by a signal matches no code, and neither does the initial status of -1.
    return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

Process::Process(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const ProcessOptions& options) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
    // The child performs these actions in the order they are added. The output file is opened
    // before the directory change, so a relative path for it starts from the test's directory, not
    // from cwd.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.closeStandardOutput)
        posix_spawn_file_actions_addclose(&actions, 1);
    else if (!options.standardOutput.empty())
        posix_spawn_file_actions_addopen(&actions, 1, options.standardOutput.c_str(), O_WRONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (options.closeStandardError)
        posix_spawn_file_actions_addclose(&actions, 2);
    else
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    // If the test itself runs without some standard descriptors, a pipe end may be numbered 1 or
    // 2; closing it here would undo the redirection just made.
    if (out[1] > 2) posix_spawn_file_actions_addclose(&actions, out[1]);
    if (err[1] > 2) posix_spawn_file_actions_addclose(&actions, err[1]);
    if (options.closeStandardInput) posix_spawn_file_actions_addclose(&actions, 0);
    if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (options.newProcessGroup) {
        // Group 0 means a new group numbered after the child, so a signal to that group doesn't
        // reach the test.
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    }

    ExecStrings strings(args, options.env);
    int rc = posix_spawn(&pid_, program.c_str(), &actions, &attributes, strings.argv(), strings.envp());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // While the parent held a write end, the pipe would never report its end and wait() would
    // hang.
    close(out[1]);
    close(err[1]);
    outFd_ = out[0];
    errFd_ = err[0];
    if (options.unreadStandardError) {
        // With no reader left, the program's writes to standard error fail with EPIPE or raise
        // SIGPIPE.
        close(errFd_);
        errFd_ = -1;
    }
    // posix_spawn returns the error number itself, hence strerror(rc) and not errno.
    if (rc != 0) throw std::runtime_error("cannot start " + program.string() + ": " + std::strerror(rc));
}

Process::~Process() {
    if (outFd_ >= 0) close(outFd_);
    if (errFd_ >= 0) close(errFd_);
}

// Call it once: a second call finds the child already reaped and leaves status at -1.
ProcessResult Process::wait() {
    ProcessResult result;
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = int(outFd_ >= 0) + int(errFd_ >= 0);
    while (open > 0) {
        // Both pipes are watched together, since a child blocked on one full pipe would never
        // finish the other. poll skips negative descriptors, which is how a finished or unread
        // pipe drops out.
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, std::size_t(n));
            } else {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    while (waitpid(pid_, &result.status, 0) < 0 && errno == EINTR) {
    }
    return result;
}

ProcessResult run(const std::filesystem::path& program, const std::vector<std::string>& args,
                  const ProcessOptions& options) {
    Process process(program, args, options);
    return process.wait();
}

std::filesystem::path makeTempDir(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    // mkdtemp writes the chosen name over the X's in place, so pattern then holds the real path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    return pattern;
}

}  // namespace test
