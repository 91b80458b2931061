// The platform interface on the emulated PC.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/machine.h"
#include "platform/platform.h"

using host::Machine;

// The port routines run five times per sample byte while loading.
static Machine& machine = Machine::instance();

void portWrite8(uint16_t port, uint8_t value) { machine.portWrite8(port, value); }
void portWrite16(uint16_t port, uint16_t value) { machine.portWrite16(port, value); }
uint8_t portRead8(uint16_t port) { return machine.portRead8(port); }

// Linear addresses wrap at 1 MB, as on a PC with the A20 line off: no
// segment and offset reach outside conventional memory.
static uint8_t* at(uint16_t segment, uint16_t offset) {
    return Machine::instance().memory() +
           ((Machine::linear(segment, offset)) & (host::conventionalSize - 1));
}

uint8_t farRead8(uint16_t segment, uint16_t offset) { return *at(segment, offset); }
uint16_t farRead16(uint16_t segment, uint16_t offset) {
    return uint16_t(farRead8(segment, offset) | farRead8(segment, uint16_t(offset + 1)) << 8);
}
void farWrite8(uint16_t segment, uint16_t offset, uint8_t value) { *at(segment, offset) = value; }
void farWrite16(uint16_t segment, uint16_t offset, uint16_t value) {
    farWrite8(segment, offset, uint8_t(value));
    farWrite8(segment, uint16_t(offset + 1), uint8_t(value >> 8));
}

FarAddress farAddressOf(const void* object) {
    auto position = static_cast<const uint8_t*>(object) - Machine::instance().memory() -
                    Machine::linear(host::pspSegmentValue, 0);
    if (position < 0 || position > 0xFFFF) std::abort();  // not the program's data
    return {uint16_t(position), host::pspSegmentValue};
}

uint16_t pspSegment() { return host::pspSegmentValue; }

FarAddress tickEntryAddress() { return host::tickEntryVector; }

static std::string hex(unsigned value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%x", value);
    return buffer;
}

bool dosResizeBlock(uint16_t segment, uint16_t paragraphs) {
    Machine& m = Machine::instance();
    m.traceDos("4a " + hex(segment) + " " + hex(paragraphs));
    if (segment != host::pspSegmentValue ||
        uint32_t(segment) + paragraphs > host::conventionalTopSegment)
        return false;
    m.setBlockParagraphs(paragraphs);
    return true;
}

// DOS opens files only: a directory or a device under the name is refused,
// as DOS refuses a directory. Nothing here may wait: opening a FIFO for
// reading blocks until a writer comes, so the open does not, and what it
// opened is looked at before it is kept. The handle is inherited by the
// child (no close-on-exec) and kept above the standard descriptors, so that
// with one of them closed the child never takes the module for its input or
// output.
bool dosOpenReadOnly(const char* name, uint16_t* handle) {
    Machine::instance().traceDos(std::string("3d ") + name);
    struct stat status;
    if (stat(name, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    // The name may have been replaced since the stat.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);  // the child shares the flags
    if (fd <= STDERR_FILENO) {
        int above = fcntl(fd, F_DUPFD, STDERR_FILENO + 1);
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
    Machine::instance().traceDos("42 " + hex(handle) + " " + hex(position));
    lseek(handle, off_t(position), SEEK_SET);
}

uint16_t dosRead(uint16_t handle, uint16_t count, uint16_t segment, uint16_t offset) {
    Machine& m = Machine::instance();
    m.traceDos("3f " + hex(handle) + " " + hex(count) + " " + hex(segment) + ":" + hex(offset));
    uint32_t linear = Machine::linear(segment, offset);
    if (linear >= host::conventionalSize) return 0;
    uint32_t room = host::conventionalSize - linear;
    uint32_t wanted = count < room ? count : room;
    uint32_t done = 0;
    while (done < wanted) {
        ssize_t n = read(handle, m.memory() + linear + done, wanted - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += uint32_t(n);
    }
    return uint16_t(done);
}

void dosClose(uint16_t handle) {
    Machine::instance().traceDos("3e " + hex(handle));
    close(handle);
}

void dosExec(const char* name, ExecParams* params) {
    Machine& m = Machine::instance();
    m.traceDos(std::string("4b00 ") + name);
    if (m.execHandler()) m.execHandler()(name, *params);
}

void dosTerminate(uint8_t code) {
    Machine& m = Machine::instance();
    m.traceDos("4c " + hex(code));
    m.setExitCode(code);
}

FarAddress dosGetVector(uint8_t number) {
    Machine& m = Machine::instance();
    m.traceDos("35 " + hex(number));
    std::lock_guard guard(m.lock());
    FarAddress vector;
    std::memcpy(&vector, m.memory() + number * 4, sizeof vector);
    return vector;
}

void dosSetVector(uint8_t number, FarAddress handler) {
    Machine& m = Machine::instance();
    m.traceDos("25 " + hex(number) + " " + hex(handler.segment) + ":" + hex(handler.offset));
    {
        std::lock_guard guard(m.lock());
        std::memcpy(m.memory() + number * 4, &handler, sizeof handler);
    }
    m.notifyVectorSet(number, handler);
}
