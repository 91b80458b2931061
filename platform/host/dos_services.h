// The DOS services the launcher calls (platform.h's dos* routines), carried
// out on the host OS, and the state DOS keeps for the launcher's process:
// its command line, its exit code and how load-and-execute runs the child.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace host {

class Dos {
public:
    using ExecHandler = std::function<void(const char* name, const ExecParams& params)>;

    // A process started with `arguments` (the launcher's own, without
    // argv[0]); the child is spawned.
    void reset(std::vector<std::string> arguments);

    const std::vector<std::string>& arguments() const { return arguments_; }
    int exitCode() const { return exitCode_; }  // -1 until the program terminates
    void setExitCode(int code) { exitCode_ = code; }

    // Replaces the running of "main.pcx" (tests); the default spawns it.
    void setExecHandler(ExecHandler handler) { exec_ = std::move(handler); }
    const ExecHandler& execHandler() const { return exec_; }

    // Called, outside the machine's lock, when interrupt 8 first gets the
    // player's entry: the real-time driver starts the sound then.
    void setTimerHookListener(std::function<void()> listener) { timerHooked_ = std::move(listener); }
    // Interrupt 8 now leads to the player's entry: true the first time.
    bool takeTimerHook();
    void notifyTimerHooked() {
        if (timerHooked_) timerHooked_();
    }

private:
    std::vector<std::string> arguments_;
    int exitCode_ = -1;
    ExecHandler exec_;
    std::function<void()> timerHooked_;
    bool timerHookTaken_ = false;
};

}  // namespace host
