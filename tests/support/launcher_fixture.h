// A folder to run the launcher in: a module, a child, and what the child
// recorded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/process.h"

namespace test {

// A short module that plays notes on two channels: something to hear.
std::vector<uint8_t> demoModule();

class LauncherFolder {
public:
    LauncherFolder();
    ~LauncherFolder();
    const std::filesystem::path& path() const { return dir_; }
    void writeModule(const std::vector<uint8_t>& bytes);
    void installRecordingChild();  // main.pcx records what it got
    void writeFile(const std::string& name, const std::string& contents, bool executable);
    std::filesystem::path recordFile() const { return dir_ / "record.txt"; }
    bool childRan() const { return std::filesystem::exists(recordFile()); }

    // What the child recorded: its pid, arguments, environment, open files
    // ("number target") and the masks of its ignored and blocked signals
    // (bit n - 1 for signal n).
    struct Record {
        int pid = 0;
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        std::vector<std::string> openFiles;
        uint64_t ignoredSignals = 0;
        uint64_t blockedSignals = 0;
    };
    Record record() const;

    // Runs build/bin/muzak here with `args`.
    ProcessResult runLauncher(const std::vector<std::string>& args,
                              std::vector<std::string> env = {}) const;
    ProcessOptions options(std::vector<std::string> env) const;

private:
    std::filesystem::path dir_;
};

}  // namespace test
