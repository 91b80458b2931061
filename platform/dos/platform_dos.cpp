// The platform interface on a real PC under DOS, tiny model: code, data and
// stack share the PSP's segment, and a near pointer is an offset in it.
#include "platform/dos/cpu.h"
#include "platform/dos/dos_call.h"
#include "platform/platform.h"

static uint16_t nearOffset(const void* p) { return uint16_t(reinterpret_cast<uintptr_t>(p)); }

FarAddress farAddressOf(const void* object) { return {nearOffset(object), getDs()}; }

// A .COM program's code segment is its PSP.
uint16_t pspSegment() { return getCs(); }

bool dosResizeBlock(uint16_t segment, uint16_t paragraphs) {
    DosRegisters r = dosRegisters(0x4A00);
    r.es = segment;
    r.ebx = paragraphs;
    dosCall(&r);
    return !dosFailed(r);
}

bool dosOpenReadOnly(const char* name, uint16_t* handle) {
    DosRegisters r = dosRegisters(0x3D00);  // read only, compatibility mode, inherited
    r.edx = nearOffset(name);
    dosCall(&r);
    if (dosFailed(r)) return false;
    *handle = uint16_t(r.eax);
    return true;
}

void dosSeek(uint16_t handle, uint32_t position) {
    DosRegisters r = dosRegisters(0x4200);  // from the start of the file
    r.ebx = handle;
    r.ecx = position >> 16;
    r.edx = position & 0xFFFF;
    dosCall(&r);
}

uint16_t dosRead(uint16_t handle, uint16_t count, uint16_t segment, uint16_t offset) {
    DosRegisters r = dosRegisters(0x3F00);
    r.ebx = handle;
    r.ecx = count;
    r.ds = segment;
    r.edx = offset;
    dosCall(&r);
    return dosFailed(r) ? 0 : uint16_t(r.eax);
}

void dosClose(uint16_t handle) {
    DosRegisters r = dosRegisters(0x3E00);
    r.ebx = handle;
    dosCall(&r);
}

void dosExec(const char* name, ExecParams* params) {
    DosRegisters r = dosRegisters(0x4B00);
    r.edx = nearOffset(name);
    r.ebx = nearOffset(params);
    dosCall(&r);
}

void dosTerminate(uint8_t code) {
    DosRegisters r = dosRegisters(uint16_t(0x4C00 | code));
    dosCall(&r);
    for (;;) {
    }
}

FarAddress dosGetVector(uint8_t number) {
    DosRegisters r = dosRegisters(uint16_t(0x3500 | number));
    dosCall(&r);
    return {uint16_t(r.ebx), r.es};
}

void dosSetVector(uint8_t number, FarAddress handler) {
    DosRegisters r = dosRegisters(uint16_t(0x2500 | number));
    r.ds = handler.segment;
    r.edx = handler.offset;
    dosCall(&r);
}
