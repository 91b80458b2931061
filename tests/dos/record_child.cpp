// A DOS child for the launcher's test under DOSBox. Writes "record.bin":
// the command tail (PSP:0x80, length byte and 127 bytes), the first and
// second file control blocks (PSP:0x5C and 0x6C, 16 bytes each) and the
// environment up to its closing empty string. Then it waits while the music
// plays, counting vertical retraces (the BIOS clock stands still while the
// player holds the timer), and exits with code 7.
#include "platform/dos/cpu.h"
#include "platform/dos/dos_call.h"
#include "platform/dos/start.h"

constexpr uint16_t displayStatusPort = 0x3DA;
constexpr uint8_t verticalRetrace = 0x08;
constexpr int waitRetraces = 4 * 70;  // about four seconds at 70 Hz
constexpr uint8_t exitCode = 7;

static uint16_t file;

static void writeFar(uint16_t segment, uint16_t offset, uint16_t count) {
    DosRegisters r = dosRegisters(0x4000);
    r.ebx = file;
    r.ecx = count;
    r.ds = segment;
    r.edx = offset;
    dosCall(&r);
}

static uint16_t environmentLength(uint16_t segment) {
    uint16_t n = 0;
    setFs(segment);
    while (n < 0x7FFF && (fsRead8(n) != 0 || fsRead8(uint16_t(n + 1)) != 0)) ++n;
    return uint16_t(n + 2);
}

static void waitForRetraceStart() {
    while (inb(displayStatusPort) & verticalRetrace) {
    }
    while (!(inb(displayStatusPort) & verticalRetrace)) {
    }
}

extern "C" void programMain() {
    uint16_t psp = getCs();
    DosRegisters r = dosRegisters(0x3C00);  // create, normal attributes
    r.edx = uint16_t(reinterpret_cast<uintptr_t>("record.bin"));
    dosCall(&r);
    if (!dosFailed(r)) {
        file = uint16_t(r.eax);
        writeFar(psp, 0x80, 128);
        writeFar(psp, 0x5C, 16);
        writeFar(psp, 0x6C, 16);
        setFs(psp);
        uint16_t environment = fsRead16(0x2C);
        writeFar(environment, 0, environmentLength(environment));
        DosRegisters close = dosRegisters(0x3E00);
        close.ebx = file;
        dosCall(&close);
    }
    for (int i = 0; i < waitRetraces; ++i) waitForRetraceStart();
    DosRegisters end = dosRegisters(0x4C00 | exitCode);
    dosCall(&end);
}
