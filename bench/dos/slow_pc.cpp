#include "slow_pc.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>

#include "block_census.h"
#include "emu/gf1_card.h"

namespace dosbench {

namespace {

// Conventional memory and where things lie in it.
constexpr uint32_t memorySize = 0x110000;  // 1 MB and the area above it that FFFF:x reaches
constexpr uint16_t environmentSegment = 0x0F00;
constexpr uint16_t pspSegment = 0x1000;
constexpr uint16_t memoryTopSegment = 0xA000;
constexpr uint16_t childParagraphs = 0x1000;  // kept free for the child above the program's block
// The BIOS's own timer handler (end of interrupt, iret) and the address an
// interrupt returns to in the model: a halt that nothing else reaches.
constexpr uint16_t biosSegment = 0xF000;
constexpr uint16_t biosTimerOffset = 0xFEA5;
constexpr uint16_t returnOffset = 0xFF00;
constexpr uint32_t biosTimerLinear = uint32_t(biosSegment) << 4 | biosTimerOffset;
constexpr uint32_t returnLinear = uint32_t(biosSegment) << 4 | returnOffset;
constexpr uint32_t neverReached = 0xFFFFFFFF;

constexpr double pitHz = 1193182.0;
// A colour adapter in its 70 Hz text mode: 449 lines of 31.8 us, two of
// them the vertical retrace pulse.
constexpr double displayFrameUs = 1e6 / 70.087;
constexpr double displayLineUs = displayFrameUs / 449;
constexpr double retraceUs = 2 * displayLineUs;

constexpr uint16_t picCommandPort = 0x20, picMaskPort = 0x21;
constexpr uint16_t pitChannel0Port = 0x40, pitControlPort = 0x43;
constexpr uint16_t displayStatusPort = 0x3DA;
constexpr uint16_t delayPort = 0x300;
constexpr uint16_t dramDataOffset = 0x107;

constexpr uint32_t flagCarry = 0x0001, flagTrap = 0x0100, flagInterrupt = 0x0200,
                   flagDirection = 0x0400;
// A handler that runs this long has hung.
constexpr uint32_t handlerInstructionLimit = 50'000'000;
constexpr uint64_t programInstructionLimit = 20'000'000'000;

std::string hex(uint32_t v) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%x", v);
    return buffer;
}

uint32_t linear(uint16_t segment, uint16_t offset) { return uint32_t(segment) * 16 + offset; }

// The registers an interrupt must leave as it found them.
struct SavedRegisters {
    static constexpr int ids[] = {
        UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX,
        UC_X86_REG_ESI, UC_X86_REG_EDI, UC_X86_REG_EBP, UC_X86_REG_ESP,
        UC_X86_REG_DS,  UC_X86_REG_ES,  UC_X86_REG_FS,  UC_X86_REG_GS,
        UC_X86_REG_SS,  UC_X86_REG_CS,  UC_X86_REG_EIP, UC_X86_REG_EFLAGS};
    static constexpr const char* names[] = {"eax", "ebx", "ecx", "edx",   "esi", "edi",
                                            "ebp", "esp", "ds",  "es",    "fs",  "gs",
                                            "ss",  "cs",  "eip", "eflags"};
    static constexpr int count = sizeof ids / sizeof ids[0];
    uint64_t values[count] = {};

    void read(uc_engine* uc) {
        for (int i = 0; i < count; ++i) {
            values[i] = 0;
            uc_reg_read(uc, ids[i], &values[i]);
        }
    }
    void write(uc_engine* uc) const {
        for (int i = 0; i < count; ++i) uc_reg_write(uc, ids[i], &values[i]);
    }
};

enum class Stop { None, Interrupt, Exec, Terminate, Fault };

class SlowPc {
public:
    explicit SlowPc(const RunSetup& setup);
    ~SlowPc() {
        if (uc_) uc_close(uc_);
    }
    RunReport run();

private:
    // Time.
    void spend(uint32_t instructions, uint32_t ports);
    void timerCatchUp();
    void timerPeriodEnded(double at);
    bool requestWaiting() const { return irr_ && !isr_ && !(picMask_ & 1); }
    bool interruptsEnabled();
    void syncCard();
    uint8_t displayStatus() const;

    // The CPU.
    uint32_t reg(int id) {
        uint32_t v = 0;
        uc_reg_read(uc_, id, &v);
        return v;
    }
    void setReg(int id, uint32_t v) { uc_reg_write(uc_, id, &v); }
    uint16_t word(uint32_t at) const { return uint16_t(mem_[at] | mem_[at + 1] << 8); }
    void setWord(uint32_t at, uint16_t v) {
        mem_[at] = uint8_t(v);
        mem_[at + 1] = uint8_t(v >> 8);
    }
    void runMainFlow();
    void runChild();
    void runHandler(bool inChild);
    void problem(std::string text);

    // Hooks.
    static void onBlock(uc_engine*, uint64_t address, uint32_t size, void* self);
    static uint32_t onIn(uc_engine*, uint32_t port, int size, void* self);
    static void onOut(uc_engine*, uint32_t port, int size, uint32_t value, void* self);
    static void onInterrupt(uc_engine*, uint32_t number, void* self);
    void record(bool out, int size, uint32_t port, uint32_t value);
    uint8_t replayedRead(uint16_t port, uint8_t value) const;
    uint8_t portIn(uint16_t port);
    void portOut(uint16_t port, int size, uint32_t value);
    void dosService();
    std::string string(uint16_t segment, uint16_t offset) const;
    void setCarry(bool on);

    RunSetup setup_;
    uc_engine* uc_ = nullptr;
    std::vector<uint8_t> mem_;
    BlockCensusCache census_;
    emu::Gf1Card card_;
    std::vector<float> scratch_;
    std::ifstream module_;
    RunReport report_;
    Stop stop_ = Stop::None;

    // Time, in microseconds since the program started.
    double now_ = 0;
    double cardUs_ = 0;
    // Timer channel 0, as the program programs it.
    bool timerArmed_ = false;
    double periodUs_ = 65536 / pitHz * 1e6;
    double nextPeriodEndUs_ = 0;
    uint16_t divisorLatch_ = 0;
    bool divisorHighNext_ = false;
    // Interrupt controller: one request latched (irr) while one is in
    // service (isr); the end of interrupt clears the latter.
    bool irr_ = false, isr_ = false;
    uint8_t picMask_ = 0;

    // Where the run stands.
    enum class Phase { Program, Child, Fade } phase_ = Phase::Program;
    double childEndUs_ = 0;
    bool inHandler_ = false;
    HandlerRun current_;
    uint64_t instructions_ = 0, ports_ = 0;
    uint16_t blockParagraphs_ = 0;
    uint16_t childSegment_ = 0;
    bool uploadSeen_ = false;
    uint64_t uploadFirstInstruction_ = 0, uploadFirstPort_ = 0;

    // Profile of the handler by routine.
    std::vector<uint32_t> routineStarts_;
    std::vector<uint64_t> routineInstructions_, routinePrefixed_;
    std::vector<uint64_t> runInstructions_, runPrefixed_;  // the handler's run, by routine
    std::map<uint16_t, uint64_t> unknownPorts_;
    std::vector<PortAccess> accesses_;  // of the handler's run, when recorded
    uint64_t programRuns_ = 0;          // the handler's runs before the child
};

SlowPc::SlowPc(const RunSetup& setup)
    : setup_(setup), mem_(memorySize), card_(setup.cardBase), scratch_(2 * 4096) {
    if (uc_open(UC_ARCH_X86, UC_MODE_16, &uc_) != UC_ERR_OK)
        throw std::runtime_error("Unicorn cannot run 16-bit x86 code");
    uc_mem_map_ptr(uc_, 0, memorySize, UC_PROT_ALL, mem_.data());
    uc_hook hook;
    uc_hook_add(uc_, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(onBlock), this, 1, 0);
    uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(onIn), this, 1, 0, UC_X86_INS_IN);
    uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(onOut), this, 1, 0,
                UC_X86_INS_OUT);
    uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(onInterrupt), this, 1, 0);

    for (const auto& [offset, name] : setup_.symbols) {
        routineStarts_.push_back(linear(pspSegment, offset));
        report_.handlerRoutines.push_back({name, 0, 0});
    }
    routineInstructions_.assign(routineStarts_.size(), 0);
    routinePrefixed_.assign(routineStarts_.size(), 0);
    runInstructions_.assign(routineStarts_.size(), 0);
    runPrefixed_.assign(routineStarts_.size(), 0);
}

void SlowPc::problem(std::string text) {
    if (std::find(report_.problems.begin(), report_.problems.end(), text) == report_.problems.end())
        report_.problems.push_back(std::move(text));
}

// ---------------------------------------------------------------- time

void SlowPc::spend(uint32_t instructions, uint32_t ports) {
    now_ += instructions * setup_.cost.instructionUs + ports * setup_.cost.portAccessUs;
    if (timerArmed_ && now_ >= nextPeriodEndUs_) timerCatchUp();
}

void SlowPc::timerCatchUp() {
    while (timerArmed_ && now_ >= nextPeriodEndUs_) {
        double at = nextPeriodEndUs_;
        nextPeriodEndUs_ += periodUs_;
        timerPeriodEnded(at);
    }
}

void SlowPc::timerPeriodEnded(double at) {
    bool lost = !(picMask_ & 1) && irr_;
    if (!(picMask_ & 1)) irr_ = true;
    if (phase_ == Phase::Child && at < childEndUs_) {
        ++report_.timerPeriods;
        report_.lost += lost;
    } else if (phase_ != Phase::Program) {
        report_.fadeLost += lost;
    }
}

bool SlowPc::interruptsEnabled() { return reg(UC_X86_REG_EFLAGS) & flagInterrupt; }

void SlowPc::syncCard() {
    double rate = card_.frameRate();
    auto frames = uint64_t((now_ - cardUs_) * rate / 1e6);
    cardUs_ += frames * 1e6 / rate;
    while (frames > 0) {
        size_t n = size_t(std::min<uint64_t>(frames, scratch_.size() / 2));
        card_.render(scratch_.data(), n);
        frames -= n;
    }
}

uint8_t SlowPc::displayStatus() const {
    double inFrame = std::fmod(now_, displayFrameUs);
    bool retrace = inFrame < retraceUs;
    bool blank = retrace || std::fmod(now_, displayLineUs) > 0.8 * displayLineUs;
    return uint8_t((retrace ? 0x08 : 0) | (blank ? 0x01 : 0));
}

// ---------------------------------------------------------------- hooks

void SlowPc::onBlock(uc_engine*, uint64_t address, uint32_t size, void* self) {
    auto& pc = *static_cast<SlowPc*>(self);
    if (address == returnLinear) return;  // the model's own halt, not the program's
    if (address + size > memorySize) size = uint32_t(memorySize - address);
    const BlockCensus& c = pc.census_.census(uint32_t(address), size, pc.mem_.data() + address);
    pc.instructions_ += c.instructions;
    if (pc.inHandler_) {
        pc.current_.instructions += c.instructions;
        pc.current_.prefixed += c.eitherPrefixed;
        if (!pc.routineStarts_.empty()) {
            auto it = std::upper_bound(pc.routineStarts_.begin(), pc.routineStarts_.end(),
                                       uint32_t(address));
            if (it != pc.routineStarts_.begin()) {
                size_t i = size_t(it - pc.routineStarts_.begin()) - 1;
                pc.runInstructions_[i] += c.instructions;
                pc.runPrefixed_[i] += c.eitherPrefixed;
            }
        }
        if (pc.current_.instructions > handlerInstructionLimit) {
            pc.problem("the interrupt handler did not return within " +
                       std::to_string(handlerInstructionLimit) + " instructions");
            pc.stop_ = Stop::Fault;
            uc_emu_stop(pc.uc_);
        }
    } else if (pc.instructions_ > programInstructionLimit) {
        pc.problem("the program ran past " + std::to_string(programInstructionLimit) +
                   " instructions");
        pc.stop_ = Stop::Fault;
        uc_emu_stop(pc.uc_);
    }
    pc.spend(c.instructions, 0);
    if (!pc.inHandler_ && pc.requestWaiting() && pc.stop_ == Stop::None && pc.interruptsEnabled()) {
        pc.stop_ = Stop::Interrupt;
        uc_emu_stop(pc.uc_);
    }
}

uint32_t SlowPc::onIn(uc_engine*, uint32_t port, int size, void* self) {
    auto& pc = *static_cast<SlowPc*>(self);
    uint32_t value = pc.portIn(uint16_t(port));
    if (size == 2) value |= uint32_t(pc.portIn(uint16_t(port + 1))) << 8;
    pc.record(false, size, port, value);
    return value;
}

void SlowPc::onOut(uc_engine*, uint32_t port, int size, uint32_t value, void* self) {
    auto& pc = *static_cast<SlowPc*>(self);
    pc.record(true, size, port, value);
    pc.portOut(uint16_t(port), size, value);
}

uint8_t SlowPc::replayedRead(uint16_t port, uint8_t value) const {
    const std::vector<std::vector<PortAccess>>& runs = *setup_.handlerReads;
    size_t run = programRuns_ + report_.childRuns.size();
    size_t at = accesses_.size();
    if (phase_ == Phase::Fade || run >= runs.size() || at >= runs[run].size()) return value;
    const PortAccess& recorded = runs[run][at];
    return !recorded.out && recorded.port == port ? uint8_t(recorded.value) : value;
}

void SlowPc::record(bool out, int size, uint32_t port, uint32_t value) {
    if (!inHandler_ || !setup_.recordHandlerAccesses) return;
    uint32_t mask = size == 2 ? 0xFFFF : 0xFF;
    accesses_.push_back({out, uint8_t(size * 8), uint16_t(port), value & mask});
}

uint8_t SlowPc::portIn(uint16_t port) {
    ++ports_;
    if (inHandler_) ++current_.portAccesses;
    spend(0, 1);
    if (card_.handles(port)) {
        syncCard();
        uint8_t value = card_.read8(port);
        return inHandler_ && setup_.handlerReads ? replayedRead(port, value) : value;
    }
    switch (port) {
    case displayStatusPort: return displayStatus();
    case delayPort: return 0xFF;  // nothing answers: the read only takes its bus cycle
    case picMaskPort: return picMask_;
    case picCommandPort: return 0;
    default: ++unknownPorts_[port]; return 0xFF;
    }
}

void SlowPc::portOut(uint16_t port, int size, uint32_t value) {
    ++ports_;
    if (inHandler_) ++current_.portAccesses;
    spend(0, 1);
    if (card_.handles(port)) {
        syncCard();
        if (size == 2)
            card_.write16(port, uint16_t(value));
        else
            card_.write8(port, uint8_t(value));
        if (port == setup_.cardBase + dramDataOffset && !inHandler_) {
            if (!uploadSeen_) {
                uploadSeen_ = true;
                uploadFirstInstruction_ = instructions_;
                uploadFirstPort_ = ports_;
            }
            ++report_.upload.bytes;
            report_.upload.instructions = instructions_ - uploadFirstInstruction_;
            report_.upload.portAccesses = ports_ - uploadFirstPort_;
        }
        return;
    }
    uint8_t byte = uint8_t(value);
    switch (port) {
    case picCommandPort:
        if (byte == 0x20) {  // non-specific end of interrupt
            isr_ = false;
            if (inHandler_ && setup_.stateBytes && phase_ != Phase::Fade) {
                const uint8_t* at = mem_.data() + linear(pspSegment, setup_.stateOffset);
                report_.handlerStates.emplace_back(at, at + setup_.stateBytes);
            }
        }
        break;
    case picMaskPort: picMask_ = byte; break;
    case pitControlPort:
        if ((byte & 0xC0) == 0) {  // channel 0
            if ((byte & 0x30) != 0x30)
                problem("timer channel 0 programmed other than low then high byte");
            divisorHighNext_ = false;
        }
        break;
    case pitChannel0Port:
        if (!divisorHighNext_) {
            divisorLatch_ = byte;
            divisorHighNext_ = true;
        } else {
            divisorLatch_ = uint16_t(divisorLatch_ | byte << 8);
            divisorHighNext_ = false;
            // The new count takes over when the running one ends.
            periodUs_ = (divisorLatch_ ? divisorLatch_ : 65536) / pitHz * 1e6;
            if (!timerArmed_) {
                timerArmed_ = true;
                nextPeriodEndUs_ = now_ + periodUs_;
            }
        }
        break;
    default: ++unknownPorts_[port];
    }
    if (!inHandler_ && requestWaiting() && stop_ == Stop::None && interruptsEnabled()) {
        stop_ = Stop::Interrupt;
        uc_emu_stop(uc_);
    }
}

// The CPU has already stepped past the int instruction.
void SlowPc::onInterrupt(uc_engine* uc, uint32_t number, void* self) {
    auto& pc = *static_cast<SlowPc*>(self);
    if (number == 0x21 && !pc.inHandler_) {
        pc.dosService();
        return;
    }
    uint32_t cs = pc.reg(UC_X86_REG_CS), ip = pc.reg(UC_X86_REG_EIP);
    pc.problem("interrupt " + hex(number) + " at " + hex(cs) + ":" + hex(ip) +
               (pc.inHandler_ ? " in the interrupt handler" : ""));
    pc.stop_ = Stop::Fault;
    uc_emu_stop(uc);
}

// ---------------------------------------------------------------- DOS

std::string SlowPc::string(uint16_t segment, uint16_t offset) const {
    std::string s;
    for (uint32_t at = linear(segment, offset); at < memorySize && mem_[at] && s.size() < 128; ++at)
        s += char(mem_[at]);
    return s;
}

void SlowPc::setCarry(bool on) {
    uint32_t flags = reg(UC_X86_REG_EFLAGS);
    setReg(UC_X86_REG_EFLAGS, on ? flags | flagCarry : flags & ~flagCarry);
}

void SlowPc::dosService() {
    uint32_t ax = reg(UC_X86_REG_EAX) & 0xFFFF;
    uint16_t bx = uint16_t(reg(UC_X86_REG_EBX)), cx = uint16_t(reg(UC_X86_REG_ECX)),
             dx = uint16_t(reg(UC_X86_REG_EDX)), ds = uint16_t(reg(UC_X86_REG_DS)),
             es = uint16_t(reg(UC_X86_REG_ES));
    uint8_t function = uint8_t(ax >> 8), al = uint8_t(ax);
    auto setAx = [&](uint16_t v) { setReg(UC_X86_REG_EAX, (reg(UC_X86_REG_EAX) & ~0xFFFFu) | v); };
    auto setLow = [&](int id, uint16_t v) { setReg(id, (reg(id) & ~0xFFFFu) | v); };
    std::vector<std::string>& calls = report_.dosCalls;
    switch (function) {
    case 0x4A: {  // resize the block at ES to BX paragraphs
        calls.push_back("4a " + hex(es) + " " + hex(bx));
        uint16_t most = uint16_t(memoryTopSegment - childParagraphs - pspSegment);
        if (es != pspSegment || bx > most) {
            setAx(8);  // not enough memory
            setLow(UC_X86_REG_EBX, most);
            setCarry(true);
        } else {
            blockParagraphs_ = bx;
            setCarry(false);
        }
        break;
    }
    case 0x3D: {  // open DS:DX
        std::string name = string(ds, dx);
        calls.push_back("3d " + hex(al) + " " + name);
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        if (lower == "muzak.pcx" && !module_.is_open()) {
            module_.open(setup_.module, std::ios::binary);
        }
        if (lower == "muzak.pcx" && module_.is_open()) {
            setAx(5);
            setCarry(false);
        } else {
            setAx(2);  // file not found
            setCarry(true);
        }
        break;
    }
    case 0x42: {  // seek BX to CX:DX from the start (AL 0)
        uint32_t position = uint32_t(cx) << 16 | dx;
        calls.push_back("42 " + hex(al) + " " + hex(position));
        if (bx != 5 || al != 0) {
            problem("seek other than from the start of the module file");
            setCarry(true);
            break;
        }
        module_.clear();
        module_.seekg(position);
        setAx(uint16_t(position));
        setLow(UC_X86_REG_EDX, uint16_t(position >> 16));
        setCarry(false);
        break;
    }
    case 0x3F: {  // read CX bytes from BX to DS:DX
        calls.push_back("3f " + hex(cx) + " " + hex(ds) + ":" + hex(dx));
        if (bx != 5) {
            setAx(6);  // invalid handle
            setCarry(true);
            break;
        }
        uint32_t at = linear(ds, dx);
        uint32_t count = std::min<uint32_t>(cx, memorySize - at);
        module_.clear();
        module_.read(reinterpret_cast<char*>(mem_.data() + at), count);
        setAx(uint16_t(module_.gcount()));
        setCarry(false);
        break;
    }
    case 0x3E:  // close BX
        calls.push_back("3e " + hex(bx));
        if (bx == 5) module_.close();
        setCarry(bx != 5);
        break;
    case 0x35: {  // get the vector AL into ES:BX
        calls.push_back("35 " + hex(al));
        setLow(UC_X86_REG_EBX, word(al * 4u));
        setReg(UC_X86_REG_ES, word(al * 4u + 2));
        break;
    }
    case 0x25:  // set the vector AL to DS:DX
        calls.push_back("25 " + hex(al) + " " + hex(ds) + ":" + hex(dx));
        setWord(al * 4u, dx);
        setWord(al * 4u + 2, ds);
        break;
    case 0x4B:  // load and execute DS:DX with the parameter block at ES:BX
        calls.push_back((al < 0x10 ? "4b0" : "4b") + hex(al) + " " + string(ds, dx));
        if (al != 0) {
            problem("function 4b" + hex(al));
            setCarry(true);
            break;
        }
        stop_ = Stop::Exec;
        uc_emu_stop(uc_);
        break;
    case 0x4C:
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

// ---------------------------------------------------------------- running

void SlowPc::runHandler(bool inChild) {
    uint16_t vectorOffset = word(8 * 4), vectorSegment = word(8 * 4 + 2);
    irr_ = false;
    isr_ = true;
    SavedRegisters before;
    before.read(uc_);

    // What the CPU does on an interrupt: flags, CS and IP onto the stack,
    // interrupts and single-step off, the vector into CS:IP. The model's
    // return address stands in for the interrupted one.
    uint16_t ss = uint16_t(reg(UC_X86_REG_SS)), sp = uint16_t(reg(UC_X86_REG_ESP));
    uint32_t flags = reg(UC_X86_REG_EFLAGS);
    sp = uint16_t(sp - 6);
    setWord(linear(ss, sp), returnOffset);
    setWord(linear(ss, uint16_t(sp + 2)), biosSegment);
    setWord(linear(ss, uint16_t(sp + 4)), uint16_t(flags));
    setReg(UC_X86_REG_ESP, (reg(UC_X86_REG_ESP) & ~0xFFFFu) | sp);
    setReg(UC_X86_REG_EFLAGS, flags & ~(flagInterrupt | flagTrap));
    setReg(UC_X86_REG_CS, vectorSegment);
    setReg(UC_X86_REG_EIP, vectorOffset);

    bool programs = vectorSegment == pspSegment;
    inHandler_ = programs;
    current_ = {};
    current_.periodUs = periodUs_;
    current_.startUs = now_;
    accesses_.clear();
    stop_ = Stop::None;
    uc_err error = uc_emu_start(uc_, linear(vectorSegment, vectorOffset), returnLinear, 0, 0);
    inHandler_ = false;
    uint32_t cs = reg(UC_X86_REG_CS), ip = reg(UC_X86_REG_EIP);
    if (error != UC_ERR_OK)
        problem(std::string("emulation failed in the handler: ") + uc_strerror(error));
    if (stop_ == Stop::Fault) return;
    if (cs != biosSegment || (ip & 0xFFFF) != returnOffset) {
        problem("the interrupt handler stopped at " + hex(cs) + ":" + hex(ip));
        stop_ = Stop::Fault;
        return;
    }

    if (programs && isr_) problem("the interrupt handler returned without an end of interrupt");
    SavedRegisters after;
    after.read(uc_);
    for (int i = 0; i < SavedRegisters::count; ++i) {
        uint64_t a = before.values[i], b = after.values[i];
        int id = SavedRegisters::ids[i];
        if (id == UC_X86_REG_CS || id == UC_X86_REG_EIP) continue;
        if (id == UC_X86_REG_EFLAGS) {
            a &= flagDirection | flagInterrupt;
            b &= flagDirection | flagInterrupt;
        }
        if (a != b)
            problem(std::string("the interrupt handler changed the interrupted program's ") +
                    SavedRegisters::names[i]);
    }
    before.write(uc_);  // back where the interrupt came
    if (!programs) return;
    bool profiled = current_.portAccesses >= setup_.profileMinPorts;
    for (size_t i = 0; i < runInstructions_.size(); ++i) {
        if (profiled) {
            routineInstructions_[i] += runInstructions_[i];
            routinePrefixed_[i] += runPrefixed_[i];
        }
        runInstructions_[i] = runPrefixed_[i] = 0;
    }
    if (setup_.recordHandlerAccesses && phase_ != Phase::Fade)
        report_.handlerAccesses.push_back(std::move(accesses_));
    if (inChild)
        report_.childRuns.push_back(current_);
    else if (phase_ == Phase::Fade)
        ++report_.fadeRuns;
    else
        ++programRuns_;
}

void SlowPc::runMainFlow() {
    stop_ = Stop::None;
    uint32_t at = linear(uint16_t(reg(UC_X86_REG_CS)), uint16_t(reg(UC_X86_REG_EIP)));
    uc_err error = uc_emu_start(uc_, at, neverReached, 0, 0);
    if (error != UC_ERR_OK) {
        problem(std::string("emulation failed: ") + uc_strerror(error) + " at " +
                hex(reg(UC_X86_REG_CS)) + ":" + hex(reg(UC_X86_REG_EIP)));
        stop_ = Stop::Fault;
    } else if (stop_ == Stop::None) {
        problem("the program stopped at " + hex(reg(UC_X86_REG_CS)) + ":" +
                hex(reg(UC_X86_REG_EIP)));
        stop_ = Stop::Fault;
    }
}

// The child does nothing but take the time that the handler leaves it.
void SlowPc::runChild() {
    SavedRegisters program;
    program.read(uc_);
    childSegment_ = uint16_t(pspSegment + blockParagraphs_);
    SavedRegisters child = program;
    const uint32_t pattern[] = {0x11111111, 0x22222222, 0x33333333, 0x44444444,
                                0x55555555, 0x66666666, 0x77777777};
    for (int i = 0; i < 7; ++i) child.values[i] = pattern[i];
    child.values[7] = 0xFFFE;  // esp
    child.values[8] = child.values[9] = child.values[12] = child.values[13] = childSegment_;
    child.values[10] = 0x1234;  // fs
    child.values[11] = 0x2345;  // gs
    child.values[14] = 0x100;   // eip
    child.values[15] = 0x0002 | flagInterrupt | flagDirection;
    child.write(uc_);

    phase_ = Phase::Child;
    double start = now_;
    childEndUs_ = now_ + setup_.childSeconds * 1e6;
    while (stop_ != Stop::Fault && now_ < childEndUs_) {
        timerCatchUp();
        if (requestWaiting()) {
            runHandler(true);
            continue;
        }
        if (!timerArmed_ || nextPeriodEndUs_ >= childEndUs_) break;
        now_ = nextPeriodEndUs_;
    }
    now_ = std::max(now_, childEndUs_);
    report_.childUs = now_ - start;
    phase_ = Phase::Fade;
    program.write(uc_);
    setReg(UC_X86_REG_EAX, reg(UC_X86_REG_EAX) & ~0xFFFFu);
    setCarry(false);
}

RunReport SlowPc::run() {
    std::ifstream image(setup_.program, std::ios::binary);
    if (!image) throw std::runtime_error("cannot read " + setup_.program.string());
    std::vector<char> bytes{std::istreambuf_iterator<char>(image), {}};
    if (bytes.size() > 0xFF00 - 0x100)
        throw std::runtime_error(setup_.program.string() + " is too large for a .COM program");
    std::memcpy(mem_.data() + linear(pspSegment, 0x100), bytes.data(), bytes.size());

    // The interrupt vectors, the BIOS's timer handler and the model's return halt.
    for (int v = 0; v < 256; ++v) {
        setWord(v * 4u, biosTimerOffset);
        setWord(v * 4u + 2, biosSegment);
    }
    const uint8_t biosTimer[] = {
        0x50, 0xB0, 0x20, 0xE6, 0x20, 0x58, 0xCF};  // push ax; mov al,20h; out 20h,al; pop ax; iret
    std::memcpy(mem_.data() + biosTimerLinear, biosTimer, sizeof biosTimer);
    mem_[returnLinear] = 0xF4;  // hlt

    // The environment and the PSP DOS would build for "MUZAK.COM" with an
    // empty command line.
    const char environment[] = "PATH=C:\\\0COMSPEC=C:\\COMMAND.COM\0\0\x01\0C:\\MUZAK.COM";
    std::memcpy(mem_.data() + linear(environmentSegment, 0), environment, sizeof environment);
    uint32_t psp = linear(pspSegment, 0);
    mem_[psp] = 0xCD;
    mem_[psp + 1] = 0x20;
    setWord(psp + 2, memoryTopSegment);
    setWord(psp + 0x2C, environmentSegment);
    for (uint32_t fcb : {0x5Cu, 0x6Cu}) std::memset(mem_.data() + psp + fcb + 1, ' ', 11);
    mem_[psp + 0x80] = 0;
    mem_[psp + 0x81] = 0x0D;
    blockParagraphs_ = uint16_t(memoryTopSegment - pspSegment);

    SavedRegisters start;
    start.read(uc_);
    for (int i = 0; i < 7; ++i) start.values[i] = 0;
    start.values[7] = 0xFFFE;
    for (int i = 8; i <= 13; ++i) start.values[i] = pspSegment;
    start.values[14] = 0x100;
    start.values[15] = 0x0002 | flagInterrupt;
    start.write(uc_);
    setWord(linear(pspSegment, 0xFFFE), 0);  // a near return reaches int 20h

    while (true) {
        if (phase_ == Phase::Fade && now_ > childEndUs_ + setup_.afterChildSeconds * 1e6) {
            problem("the program did not end within " +
                    std::to_string(int(setup_.afterChildSeconds)) + " s of its child's end");
            break;
        }
        timerCatchUp();
        if (requestWaiting() && interruptsEnabled()) {
            runHandler(false);
            if (stop_ == Stop::Fault) break;
            continue;
        }
        runMainFlow();
        if (stop_ == Stop::Exec) {
            runChild();
            continue;
        }
        if (stop_ == Stop::Interrupt) continue;
        break;  // terminated or failed
    }

    if (phase_ == Phase::Fade) report_.fadeUs = now_ - childEndUs_;
    for (const auto& [port, count] : unknownPorts_)
        problem("port " + hex(port) + " (" + std::to_string(count) + " accesses) has no device");
    if (census_.undecodedBlocks())
        problem(std::to_string(census_.undecodedBlocks()) +
                " code blocks did not decode to their full length");
    report_.totalInstructions = instructions_;
    for (size_t i = 0; i < routineStarts_.size(); ++i) {
        report_.handlerRoutines[i].instructions = routineInstructions_[i];
        report_.handlerRoutines[i].prefixed = routinePrefixed_[i];
    }
    std::erase_if(report_.handlerRoutines,
                  [](const RoutineCost& r) { return r.instructions == 0; });
    std::sort(
        report_.handlerRoutines.begin(), report_.handlerRoutines.end(),
        [](const RoutineCost& a, const RoutineCost& b) { return a.instructions > b.instructions; });
    return std::move(report_);
}

}  // namespace

RunReport runProgram(const RunSetup& setup) { return SlowPc(setup).run(); }

}  // namespace dosbench
