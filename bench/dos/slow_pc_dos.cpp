// The DOS services the slow PC serves for the program: its memory block as
// the emulated PC's DOS keeps it (platform/host/dos_services.h), the module
// file under the launcher's name, the interrupt vectors, load-and-execute
// and terminate. The calls go into the report as the emulated PC's trace
// writes them ("4a 1000 1000", "3d 0 muzak.pcx", ...).
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "launcher/launcher.h"
#include "slow_pc_machine.h"

namespace dosbench {

namespace {

// DOS functions (AH) and the errors they give (AX, with the carry set).
enum DosFunction : uint8_t {
    setVector = 0x25,
    getVector = 0x35,
    openFile = 0x3D,
    closeFile = 0x3E,
    readFile = 0x3F,
    seekFile = 0x42,
    resizeBlock = 0x4A,
    loadAndExecute = 0x4B,
    terminate = 0x4C,
};
constexpr uint16_t errorFileNotFound = 2;
constexpr uint16_t errorInvalidHandle = 6;
constexpr uint16_t errorNotEnoughMemory = 8;
constexpr uint8_t seekFromStart = 0;
constexpr uint8_t loadAndRun = 0;

// The one file the program opens: its handle, above the standard ones.
constexpr uint16_t moduleHandle = 5;

std::string hex(uint32_t v) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%x", v);
    return buffer;
}

uint32_t linear(uint16_t segment, uint16_t offset) { return uint32_t(segment) * 16 + offset; }

}  // namespace

void SlowPc::dosService() {
    uint16_t ax = uint16_t(reg(UC_X86_REG_EAX)), bx = uint16_t(reg(UC_X86_REG_EBX)),
             cx = uint16_t(reg(UC_X86_REG_ECX)), dx = uint16_t(reg(UC_X86_REG_EDX)),
             ds = uint16_t(reg(UC_X86_REG_DS)), es = uint16_t(reg(UC_X86_REG_ES));
    uint8_t function = uint8_t(ax >> 8), al = uint8_t(ax);
    auto fail = [&](uint16_t error) {
        setLow(UC_X86_REG_EAX, error);
        setCarry(true);
    };
    std::vector<std::string>& calls = report_.dosCalls;
    switch (function) {
    case resizeBlock: {  // the block at ES to BX paragraphs
        calls.push_back("4a " + hex(es) + " " + hex(bx));
        host::Dos::BlockResize resize = dos_.resizeBlock(es, bx);
        if (resize.done) {
            setCarry(false);
        } else {
            fail(errorNotEnoughMemory);
            setLow(UC_X86_REG_EBX, resize.largest);
        }
        break;
    }
    case openFile: {  // DS:DX
        std::string name = string(ds, dx);
        calls.push_back("3d " + hex(al) + " " + name);
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        if (lower == moduleFileName && !module_.is_open())
            module_.open(setup_.module, std::ios::binary);
        if (lower == moduleFileName && module_.is_open()) {
            setLow(UC_X86_REG_EAX, moduleHandle);
            setCarry(false);
        } else {
            fail(errorFileNotFound);
        }
        break;
    }
    case seekFile: {  // BX to CX:DX
        uint32_t position = uint32_t(cx) << 16 | dx;
        calls.push_back("42 " + hex(al) + " " + hex(position));
        if (bx != moduleHandle || al != seekFromStart) {
            problem("seek other than from the start of the module file");
            setCarry(true);
            break;
        }
        module_.clear();
        module_.seekg(position);
        setLow(UC_X86_REG_EAX, uint16_t(position));
        setLow(UC_X86_REG_EDX, uint16_t(position >> 16));
        setCarry(false);
        break;
    }
    case readFile: {  // CX bytes from BX to DS:DX
        calls.push_back("3f " + hex(cx) + " " + hex(ds) + ":" + hex(dx));
        if (bx != moduleHandle) {
            fail(errorInvalidHandle);
            break;
        }
        uint32_t at = linear(ds, dx);
        uint32_t count = std::min<uint32_t>(cx, uint32_t(mem_.size()) - at);
        module_.clear();
        module_.read(reinterpret_cast<char*>(mem_.data() + at), count);
        setLow(UC_X86_REG_EAX, uint16_t(module_.gcount()));
        setCarry(false);
        break;
    }
    case closeFile:  // BX
        calls.push_back("3e " + hex(bx));
        if (bx == moduleHandle) module_.close();
        setCarry(bx != moduleHandle);
        break;
    case getVector:  // AL into ES:BX
        calls.push_back("35 " + hex(al));
        setLow(UC_X86_REG_EBX, word(al * 4u));
        setReg(UC_X86_REG_ES, word(al * 4u + 2));
        break;
    case setVector:  // AL to DS:DX
        calls.push_back("25 " + hex(al) + " " + hex(ds) + ":" + hex(dx));
        setWord(al * 4u, dx);
        setWord(al * 4u + 2, ds);
        break;
    case loadAndExecute:  // DS:DX with the parameter block at ES:BX
        calls.push_back((al < 0x10 ? "4b0" : "4b") + hex(al) + " " + string(ds, dx));
        if (al != loadAndRun) {
            problem("function 4b" + hex(al));
            setCarry(true);
            break;
        }
        if (dos_.childParagraphs() < host::Dos::childMinimumParagraphs) {
            fail(errorNotEnoughMemory);
            break;
        }
        stop_ = Stop::Exec;
        uc_emu_stop(uc_);
        break;
    case terminate:
        calls.push_back("4c " + hex(al));
        report_.exitCode = al;
        stop_ = Stop::Terminate;
        uc_emu_stop(uc_);
        break;
    default:
        calls.push_back(hex(ax));
        problem("DOS function " + hex(function) + " is not served");
        setCarry(true);
    }
}

}  // namespace dosbench
