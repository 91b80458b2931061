#include "platform/host/dos_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/child.h"
#include "platform/host/diagnostics.h"
#include "platform/host/machine.h"

namespace host {

void Dos::reset(std::vector<std::string> arguments) {
    arguments_ = std::move(arguments);
    blockParagraphs_ = largestBlock;
    exitCode_ = -1;
    exec_ = runChild;
    timerHooked_ = nullptr;
    timerHookTaken_ = false;
}

Dos::BlockResize Dos::resizeBlock(uint16_t segment, uint16_t paragraphs) {
    if (segment != pspSegmentValue) return {false, 0};
    if (paragraphs <= largestBlock) {
        blockParagraphs_ = paragraphs;
        return {true, paragraphs};
    }
    blockParagraphs_ = largestBlock;
    return {false, largestBlock};
}

bool Dos::takeTimerHook() {
    if (timerHookTaken_) return false;
    timerHookTaken_ = true;
    return true;
}

}  // namespace host

using host::Machine;

namespace {

std::string hex(unsigned value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%x", value);
    return buffer;
}

Machine& machine() { return Machine::instance(); }

// A call on the trace, stamped as a port access is.
void traceCall(std::string call) {
    auto access = machine().cpu().mainFlowAccess();
    machine().trace().dos(std::move(call));
}

}  // namespace

bool dosResizeBlock(uint16_t segment, uint16_t paragraphs) {
    traceCall("4a " + hex(segment) + " " + hex(paragraphs));
    return machine().dos().resizeBlock(segment, paragraphs).done;
}

// DOS opens files only: a directory or a device under the name is refused,
// as DOS refuses a directory. Nothing here may wait: opening a FIFO for
// reading blocks until a writer comes, so the open does not, and what it
// opened is looked at before it is kept. DOS hands the handle on to the
// child; a host program has no use for it, so here it is close-on-exec. It is
// kept above the standard descriptors, so that with one of them closed the
// module never stands where input or output is expected.
static const char* notARegularFile(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a directory";
    if (S_ISFIFO(mode)) return "it is a FIFO";
    if (S_ISSOCK(mode)) return "it is a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
    return "it is not a regular file";
}

static bool openFailed(const char* name, const std::string& why) {
    host::diagnose(std::string("cannot open ") + name + ": " + why);
    return false;
}

bool dosOpenReadOnly(const char* name, uint16_t* handle) {
    traceCall(std::string("3d ") + name);
    struct stat status;
    if (stat(name, &status) != 0) return openFailed(name, std::strerror(errno));
    if (!S_ISREG(status.st_mode)) return openFailed(name, notARegularFile(status.st_mode));
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return openFailed(name, std::strerror(errno));
    // The name may have been replaced since the stat.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return openFailed(name, "it was replaced while being opened");
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (fd <= STDERR_FILENO) {
        int above = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        close(fd);
        fd = above;
    }
    if (fd < 0 || fd > 0xFFFF) {
        if (fd >= 0) close(fd);
        return false;
    }
    *handle = uint16_t(fd);
    return true;
}

void dosSeek(uint16_t handle, uint32_t position) {
    traceCall("42 " + hex(handle) + " " + hex(position));
    lseek(handle, off_t(position), SEEK_SET);
}

uint16_t dosRead(uint16_t handle, uint16_t count, uint16_t segment, uint16_t offset) {
    traceCall("3f " + hex(handle) + " " + hex(count) + " " + hex(segment) + ":" + hex(offset));
    uint32_t linear = host::ConventionalMemory::linear(segment, offset);
    if (linear >= host::conventionalSize) return 0;
    uint32_t room = host::conventionalSize - linear;
    uint32_t wanted = count < room ? count : room;
    uint32_t done = 0;
    while (done < wanted) {
        ssize_t n = read(handle, machine().memory().data() + linear + done, wanted - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += uint32_t(n);
    }
    return uint16_t(done);
}

void dosClose(uint16_t handle) {
    traceCall("3e " + hex(handle));
    close(handle);
}

void dosExec(const char* name, ExecParams* params) {
    traceCall(std::string("4b00 ") + name);
    if (machine().dos().childParagraphs() < host::Dos::childMinimumParagraphs) {
        host::diagnose(std::string("cannot run ") + name + ": not enough memory (" +
                       std::to_string(machine().dos().childParagraphs() / 64) + " KB free)");
        return;
    }
    if (const auto& exec = machine().dos().execHandler()) exec(name, *params);
}

void dosTerminate(uint8_t code) {
    traceCall("4c " + hex(code));
    machine().dos().setExitCode(code);
}

FarAddress dosGetVector(uint8_t number) {
    traceCall("35 " + hex(number));
    auto access = machine().cpu().mainFlowAccess();  // the handler reads the table
    return machine().memory().vector(number);
}

void dosSetVector(uint8_t number, FarAddress handler) {
    Machine& m = machine();
    traceCall("25 " + hex(number) + " " + hex(handler.segment) + ":" + hex(handler.offset));
    {
        auto access = m.cpu().mainFlowAccess();
        m.memory().setVector(number, handler);
    }
    // Once the player's entry has the timer, a real-time machine's time is
    // moved on by another thread: the sound device's.
    if (number != 8 || !(handler == host::tickEntryVector) || !m.dos().takeTimerHook()) return;
    if (m.timeline().clock() == host::ClockMode::RealTime) m.shareTime();
    m.dos().notifyTimerHooked();
}
