// The DOS services the launcher calls (platform.h's dos* routines), carried
// out on the host OS, and the state DOS keeps for the launcher's process:
// its command line, its memory block, its exit code and how load-and-execute
// runs the child.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/host/process_layout.h"
#include "platform/platform.h"

namespace host {

class Dos {
public:
    using ExecHandler = std::function<void(const char* name, const ExecParams& params)>;

    // A process started with `arguments` (the launcher's own, without
    // argv[0]); the child is spawned.
    void reset(std::vector<std::string> arguments);

    const std::vector<std::string>& arguments() const { return arguments_; }

    // The launcher's block starts with all the memory there is, as DOS gives
    // a .COM program.
    static constexpr uint16_t largestBlock = memoryTopSegment - pspSegmentValue;
    // Function 4Ah as MS-DOS 2.1 to 6.0 carry it out: a size that fits is
    // taken; a grow past the memory there is fails (carry set) and still
    // makes the block as large as it can be, the size reported in BX. Only
    // the launcher's own block is known here: any other segment fails and
    // changes nothing (BX 0).
    struct BlockResize {
        bool done;
        uint16_t largest;  // BX after a failure
    };
    BlockResize resizeBlock(uint16_t segment, uint16_t paragraphs);
    uint16_t blockParagraphs() const { return blockParagraphs_; }
    // The largest block free above the launcher's, behind the arena header
    // that DOS puts after it: what a child gets.
    uint16_t childParagraphs() const {
        uint32_t used = uint32_t(pspSegmentValue) + blockParagraphs_ + 1;
        return used < memoryTopSegment ? uint16_t(memoryTopSegment - used) : 0;
    }
    // A child is taken for a .COM program: load-and-execute wants a whole
    // 64 KB segment for it and fails without one (DOS error 8).
    static constexpr uint16_t childMinimumParagraphs = 0x1000;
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
    uint16_t blockParagraphs_ = largestBlock;
    int exitCode_ = -1;
    ExecHandler exec_;
    std::function<void()> timerHooked_;
    bool timerHookTaken_ = false;
};

}  // namespace host
