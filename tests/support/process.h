// Running a program of the build as a separate process, for end-to-end tests.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace test {

struct ProcessResult {
    int status = -1;  // as waitpid reports it
    std::string out;
    std::string err;
    bool exitedWith(int code) const;
};

struct ProcessOptions {
    std::filesystem::path cwd;
    std::vector<std::string> env;  // added to (or replacing in) the test's own environment
    bool newProcessGroup = false;
    bool closeStandardInput = false;  // the program starts without descriptor 0
    bool closeStandardOutput = false;  // ... without descriptor 1
    // Standard output on this file, opened for writing without truncating
    // it, instead of the pipe that wait() reads.
    std::filesystem::path standardOutput;
    bool closeStandardError = false;   // ... without descriptor 2
    bool unreadStandardError = false;  // standard error a pipe whose reader has gone
};

// A program's arguments and environment as exec takes them: `args` (argv[0]
// the program path), and the test's own environment with `env` added to or
// replacing it. The pointers stay valid while this lives.
class ExecStrings {
public:
    ExecStrings(const std::vector<std::string>& args, const std::vector<std::string>& env);
    ExecStrings(const ExecStrings&) = delete;
    ExecStrings& operator=(const ExecStrings&) = delete;
    char* const* argv() { return argv_.data(); }
    char* const* envp() { return envp_.data(); }

private:
    std::vector<std::string> args_, env_;
    std::vector<char*> argv_, envp_;
};

// Starts `program` with `args` (argv[0] is the program path) and returns its pid;
// stdout and stderr go to pipes read by wait().
class Process {
public:
    Process(const std::filesystem::path& program, const std::vector<std::string>& args,
            const ProcessOptions& options);
    ~Process();
    pid_t pid() const { return pid_; }
    ProcessResult wait();

private:
    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
};

ProcessResult run(const std::filesystem::path& program, const std::vector<std::string>& args,
                  const ProcessOptions& options = {});

// A fresh empty folder under the system's temporary folder.
std::filesystem::path makeTempDir(const std::string& prefix);

}  // namespace test
