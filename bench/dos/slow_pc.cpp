/*
 * Runs a .COM program in Unicorn under a simulated clock and gathers what its timer handler, its
 * upload and its fade cost. run() loads the image and then switches between the main flow, the
 * interrupt handler and the idle child; the hooks end a stretch of emulation by setting stop_ and
 * stopping the engine, and run() chooses the next step from that. Blocks of instructions and port
 * accesses are charged through spend(), which moves now_ and the timer together, while the card
 * catches up just before a port access reaches it. phase_, inHandler_ and inInterrupt_ tell the
 * shared hooks to whom a cost or an access belongs.
 */
#include "slow_pc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "gf1/gf1.h"
#include "launcher/layout.h"
#include "platform/host/psp.h"
#include "slow_pc_machine.h"

namespace dosbench {

namespace {

// Conventional memory and where things lie in it: the launcher's process as
// the emulated PC places it (platform/host/process_layout.h), and an
// environment below it.
constexpr uint32_t memorySize = 0x110000;  // 1 MB and the area above it that FFFF:x reaches
constexpr uint16_t pspSegment = host::pspSegmentValue;
constexpr uint16_t environmentSegment = 0x0F00;
constexpr uint16_t comStackTop = 0xFFFE;  // where DOS starts a .COM program's stack
// The BIOS's own timer handler (end of interrupt, iret) and the address an
// interrupt returns to in the model: a halt that nothing else reaches.
constexpr uint16_t biosSegment = 0xF000;
constexpr uint16_t biosTimerOffset = 0xFEA5;
constexpr uint16_t returnOffset = 0xFF00;
// An end address outside the mapped memory, so that the main flow stops through a hook or an error
// and not by arriving somewhere.
constexpr uint32_t neverReached = 0xFFFFFFFF;
constexpr uint8_t timerVector = 8;

// A handler that runs this long has hung.
constexpr uint32_t handlerInstructionLimit = 50'000'000;
constexpr uint64_t programInstructionLimit = 20'000'000'000;

// The sum is not wrapped at 1 MB: FFFF:FFFF gives 0x10FFEF, which still lies inside memorySize.
uint32_t linear(uint16_t segment, uint16_t offset) { return uint32_t(segment) * 16 + offset; }
// The OR equals a sum here because the low 16 bits of 0xF0000 are zero: the result is 0xFFEA5.
constexpr uint32_t biosTimerLinear = uint32_t(biosSegment) << 4 | biosTimerOffset;
constexpr uint32_t returnLinear = uint32_t(biosSegment) << 4 | returnOffset;

// The result keeps its fraction, since one instruction's cost need not be a whole number of units;
// spend() carries the rest over.
double unitsOf(double microseconds) { return microseconds * double(emu::unitsPerSecond) / 1e6; }
double microsecondsOf(uint64_t units) { return double(units) * 1e6 / double(emu::unitsPerSecond); }

std::string hex(uint32_t v) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%x", v);
    return buffer;
}

struct RegisterField {
    int id;
    uint32_t Registers::*field;
    const char* name;
};
// The one list that read(), write() and differences() walk, so a register added here is saved,
// restored and compared at once.
constexpr RegisterField registerFields[] = {
    {UC_X86_REG_EAX, &Registers::eax, "eax"},   {UC_X86_REG_EBX, &Registers::ebx, "ebx"},
    {UC_X86_REG_ECX, &Registers::ecx, "ecx"},   {UC_X86_REG_EDX, &Registers::edx, "edx"},
    {UC_X86_REG_ESI, &Registers::esi, "esi"},   {UC_X86_REG_EDI, &Registers::edi, "edi"},
    {UC_X86_REG_EBP, &Registers::ebp, "ebp"},   {UC_X86_REG_ESP, &Registers::esp, "esp"},
    {UC_X86_REG_DS, &Registers::ds, "ds"},      {UC_X86_REG_ES, &Registers::es, "es"},
    {UC_X86_REG_FS, &Registers::fs, "fs"},      {UC_X86_REG_GS, &Registers::gs, "gs"},
    {UC_X86_REG_SS, &Registers::ss, "ss"},      {UC_X86_REG_CS, &Registers::cs, "cs"},
    {UC_X86_REG_EIP, &Registers::eip, "eip"},   {UC_X86_REG_EFLAGS, &Registers::eflags, "eflags"},
};

}  // namespace

void Registers::read(uc_engine* uc) {
    for (const RegisterField& r : registerFields) {
        // Segment registers fill only the low 16 bits of the buffer, so it has to start at zero.
        uint64_t value = 0;
        uc_reg_read(uc, r.id, &value);
        this->*r.field = uint32_t(value);
    }
}

void Registers::write(uc_engine* uc) const {
    for (const RegisterField& r : registerFields) {
        uint64_t value = this->*r.field;
        uc_reg_write(uc, r.id, &value);
    }
}

std::vector<std::string> Registers::differences(const Registers& a, const Registers& b) {
    std::vector<std::string> names;
    for (const RegisterField& r : registerFields) {
        // After a handler's run CS:EIP stands at the model's return halt and so differs from the
        // interrupted address in any case.
        if (r.field == &Registers::cs || r.field == &Registers::eip) continue;
        uint32_t x = a.*r.field, y = b.*r.field;
        if (r.field == &Registers::eflags) {
            // Only the direction and interrupt flags are compared; a difference in the arithmetic
            // flags is not reported.
            x &= flagDirection | flagInterrupt;
            y &= flagDirection | flagInterrupt;
        }
        if (x != y) names.push_back(r.name);
    }
    return names;
}

SlowPc::SlowPc(const RunSetup& setup)
    : setup_(setup),
      instructionUnits_(unitsOf(setup.cost.instructionUs)),
      portUnits_(unitsOf(setup.cost.portAccessUs)),
      mem_(memorySize),
      card_(setup.cardBase) {
    if (uc_open(UC_ARCH_X86, UC_MODE_16, &uc_) != UC_ERR_OK)
        throw std::runtime_error("Unicorn cannot run 16-bit x86 code");
    // Unicorn works directly on the storage of mem_, so the model and the program see each other's
    // writes at once. The vector must not be resized while the engine is open, as that could move
    // its storage.
    uc_mem_map_ptr(uc_, 0, memorySize, UC_PROT_ALL, mem_.data());
    uc_hook hook;
    // A range that begins at 1 and ends at 0 is Unicorn's way of hooking all addresses. The handle
    // is overwritten by the next call because no hook is removed singly; they last until
    // uc_close().
    uc_hook_add(uc_, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(onBlock), this, 1, 0);
    uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(onIn), this, 1, 0, UC_X86_INS_IN);
    uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(onOut), this, 1, 0,
                UC_X86_INS_OUT);
    uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(onInterrupt), this, 1, 0);

    // The bus, from each device's declared ports.
    for (const emu::PortRange& range : pic_.portMap()) bus_.push_back({range, &pic_});
    for (const emu::PortRange& range : pit_.portMap()) bus_.push_back({range, &pit_});
    for (const emu::PortRange& range : display_.portMap()) bus_.push_back({range, &display_});
    for (const emu::PortRange& range : card_.portMap()) bus_.push_back({range, &card_});

    // The routine figures are parallel arrays with one index per symbol, and
    // report_.handlerRoutines shares that index until run() sorts it. The symbols must come sorted
    // by offset, because onBlock() searches routineStarts_ by halves.
    for (const auto& [offset, name] : setup_.symbols) {
        routineStarts_.push_back(linear(pspSegment, offset));
        report_.handlerRoutines.push_back({name, 0, 0});
    }
    routineInstructions_.assign(routineStarts_.size(), 0);
    routinePrefixed_.assign(routineStarts_.size(), 0);
    runInstructions_.assign(routineStarts_.size(), 0);
    runPrefixed_.assign(routineStarts_.size(), 0);
    // The recorded runs are joined into one stream without their ends of interrupt. record() steps
    // through it by the same rule, so the boundaries between runs need not agree.
    if (setup_.handlerReads)
        for (const std::vector<PortAccess>& run : *setup_.handlerReads)
            for (const PortAccess& a : run)
                if (!isEndOfInterrupt(a)) replayStream_.push_back(a);
}

SlowPc::~SlowPc() {
    if (uc_) uc_close(uc_);
}

// A text already in the list is dropped, so a fault that returns at every interrupt is reported
// once.
void SlowPc::problem(std::string text) {
    if (std::find(report_.problems.begin(), report_.problems.end(), text) == report_.problems.end())
        report_.problems.push_back(std::move(text));
}

// ---------------------------------------------------------------- time

void SlowPc::spend(double units) {
    carried_ += units;
    auto whole = uint64_t(carried_);
    carried_ -= double(whole);
    pass(whole);
}

// The timer's periods that end within the time passed, one by one.
void SlowPc::pass(uint64_t units) {
    // With 10 units to the expiry, a period of 10 and 25 units to pass, this ends two periods and
    // leaves 5 units for the elapse() below. now_ moves before periodEnded(), which compares it
    // with the child's end.
    while (units >= pit_.unitsToExpiry()) {
        uint64_t step = pit_.unitsToExpiry();
        pit_.elapse(step);
        now_ += step;
        units -= step;
        periodEnded();
    }
    pit_.elapse(units);
    now_ += units;
}

// The controller latches one request of the timer's line; a period that
// ends while one still waits is lost.
void SlowPc::periodEnded() {
    // Read before expire(), so that it tells of an earlier request still waiting and not of the
    // one this period makes.
    bool lost = pic_.requested(0);
    pit_.expire();
    // The time is tested as well as the phase because a handler started near the child's end can
    // run past it; periods that end from childEnd_ on are not counted for the child.
    if (phase_ == Phase::Child && now_ < childEnd_) {
        ++report_.timerPeriods;
        report_.lost += lost;
    } else if (phase_ == Phase::Fade) {
        report_.fadeLost += lost;
    }
}

// IRQ0 asks, is not masked, and nothing is in service.
bool SlowPc::interruptReady() {
    // The CPU's own interrupt flag is not looked at here. Callers that run the program's code ask
    // interruptsEnabled() as well.
    return pic_.requested(0) && !(pic_.mask() & 1) && pic_.read8(emu::Pic::commandPort) == 0;
}

bool SlowPc::interruptsEnabled() { return reg(UC_X86_REG_EFLAGS) & flagInterrupt; }

// Advances the card by the whole frames that fit between cardUnits_ and now_, and leaves the
// remainder for the next call: 250 units behind at 100 a frame gives 2 frames and keeps 50. The
// frame's length depends on the active voices, so this has to run before a write that may change
// their number.
void SlowPc::syncCard() {
    uint64_t perFrame = emu::unitsPerCardFrame(card_.activeVoices());
    uint64_t frames = (now_ - cardUnits_) / perFrame;
    cardUnits_ += frames * perFrame;
    card_.skip(frames);
}

// ---------------------------------------------------------------- the CPU

uint32_t SlowPc::reg(int id) {
    uint32_t v = 0;
    uc_reg_read(uc_, id, &v);
    return v;
}

void SlowPc::setReg(int id, uint32_t value) { uc_reg_write(uc_, id, &value); }

void SlowPc::setCarry(bool on) {
    uint32_t flags = reg(UC_X86_REG_EFLAGS);
    setReg(UC_X86_REG_EFLAGS, on ? flags | flagCarry : flags & ~flagCarry);
}

// Reads a zero-terminated string, but stops after 128 characters or at the end of memory if no
// zero comes.
std::string SlowPc::string(uint16_t segment, uint16_t offset) const {
    std::string s;
    for (uint32_t at = linear(segment, offset); at < memorySize && mem_[at] && s.size() < 128; ++at)
        s += char(mem_[at]);
    return s;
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
            // The routine is the one with the last start not above the address: with starts at
            // 0x1100 and 0x1140, 0x1120 belongs to the first. Code below the first start belongs
            // to none, and a block counts wholly for the routine it begins in.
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
    // The time is spent before the test below, as it may end a timer period and raise the request
    // that the test looks for.
    pc.spend(c.instructions * pc.instructionUnits_);
    // The handler itself is not interrupted, and a stop already asked for keeps its reason. run()
    // then finds the request still waiting and calls runHandler().
    if (!pc.inHandler_ && pc.interruptReady() && pc.stop_ == Stop::None && pc.interruptsEnabled()) {
        pc.stop_ = Stop::Interrupt;
        uc_emu_stop(pc.uc_);
    }
}

uint32_t SlowPc::onIn(uc_engine*, uint32_t port, int size, void* self) {
    auto& pc = *static_cast<SlowPc*>(self);
    uint32_t value = pc.portIn(uint16_t(port));
    // A 16-bit read is put together from two byte reads, low byte first, each with its own bus
    // cycle.
    if (size == 2) value |= uint32_t(pc.portIn(uint16_t(port + 1))) << 8;
    // Recorded only after the read, because record() moves replayAt_ on and replayedRead() needs
    // it to stand at this very access.
    pc.record(false, size, port, value);
    return value;
}

void SlowPc::onOut(uc_engine*, uint32_t port, int size, uint32_t value, void* self) {
    auto& pc = *static_cast<SlowPc*>(self);
    pc.record(true, size, port, value);
    pc.portOut(uint16_t(port), size, value);
}

// The CPU has already stepped past the int instruction.
void SlowPc::onInterrupt(uc_engine* uc, uint32_t number, void* self) {
    auto& pc = *static_cast<SlowPc*>(self);
    // DOS calls are served for the main flow only. Any other interrupt, or a DOS call from within
    // the handler, ends the run with a problem.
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

// Gives the recorded value if the stream has a read of the same port at this place, and the card's
// own value if it has a write, another port or nothing left. The position is moved by record(),
// not here.
uint8_t SlowPc::replayedRead(uint16_t port, uint8_t value) const {
    if (phase_ == Phase::Fade || replayAt_ >= replayStream_.size()) return value;
    const PortAccess& recorded = replayStream_[replayAt_];
    return !recorded.out && recorded.port == port ? uint8_t(recorded.value) : value;
}

void SlowPc::record(bool out, int size, uint32_t port, uint32_t value) {
    uint32_t mask = size == 2 ? 0xFFFF : 0xFF;
    // Bits above the access's width are cut off, so that two records of the same access compare
    // equal.
    PortAccess access{out, uint8_t(size * 8), uint16_t(port), value & mask};
    if (inHandler_) {
        // The position counts reads and writes alike, but not ends of interrupt, which
        // replayStream_ lacks too.
        if (!isEndOfInterrupt(access)) ++replayAt_;
        if (setup_.recordHandlerAccesses) accesses_.push_back(access);
    } else if (setup_.recordStartAccesses && phase_ == Phase::Program && !inInterrupt_) {
        report_.startAccesses.push_back(access);
    }
}

emu::PortDevice* SlowPc::deviceAt(uint16_t port) {
    for (const auto& [range, device] : bus_)
        if (port >= range.first && port <= range.last) return device;
    return nullptr;
}

uint8_t SlowPc::portIn(uint16_t port) {
    ++ports_;
    if (inHandler_) ++current_.portAccesses;
    // The bus cycle passes before the device is asked, so the answer reflects the time at the end
    // of the access.
    spend(portUnits_);
    if (port == gf1DelayPort) return 0xFF;  // nothing answers: the read only takes its bus cycle
    emu::PortDevice* device = deviceAt(port);
    if (!device) {
        ++unknownPorts_[port];
        return 0xFF;
    }
    if (device == &card_) {
        syncCard();
        // The card is read even where a recorded value will replace the answer, so whatever the
        // read changes in the model still happens.
        uint8_t value = card_.read8(port);
        return inHandler_ && setup_.handlerReads ? replayedRead(port, value) : value;
    }
    return device->read8(port);
}

void SlowPc::portOut(uint16_t port, int size, uint32_t value) {
    ++ports_;
    if (inHandler_) ++current_.portAccesses;
    spend(portUnits_);
    emu::PortDevice* device = deviceAt(port);
    if (!device) {
        ++unknownPorts_[port];
        return;
    }
    if (device == &card_) {
        // The card first catches up under its old settings; the write then counts from now on.
        syncCard();
        if (size == 2)
            card_.write16(port, uint16_t(value));
        else
            card_.write8(port, uint8_t(value));
        if (port == setup_.cardBase + gf1DramData && !inHandler_) countUpload();
        return;
    }
    device->write8(port, uint8_t(value));
    if (port == emu::Pic::commandPort && uint8_t(value) == emu::Pic::endOfInterruptCommand)
        endOfInterruptSeen();
    // The write may have ended an interrupt or unmasked the line, so a request that was waiting
    // can become due here, before the next block begins.
    if (!inHandler_ && interruptReady() && stop_ == Stop::None && interruptsEnabled()) {
        stop_ = Stop::Interrupt;
        uc_emu_stop(uc_);
    }
}

// The main flow's writes to card memory: the upload, from its first byte.
void SlowPc::countUpload() {
    if (!uploadSeen_) {
        uploadSeen_ = true;
        uploadFirstInstruction_ = instructions_;
        uploadFirstPort_ = ports_;
    }
    ++report_.upload.bytes;
    report_.upload.instructions = instructions_ - uploadFirstInstruction_;
    report_.upload.portAccesses = ports_ - uploadFirstPort_;
}

// The handler's last access: the state it leaves, where asked.
void SlowPc::endOfInterruptSeen() {
    // The main flow and the BIOS's handler can send the same command; only the program's handler
    // before the fade leaves a state, and a stateBytes of zero turns this off.
    if (!inHandler_ || !setup_.stateBytes || phase_ == Phase::Fade) return;
    const uint8_t* at = mem_.data() + linear(pspSegment, setup_.stateOffset);
    report_.handlerStates.emplace_back(at, at + setup_.stateBytes);
}

// ---------------------------------------------------------------- running

void SlowPc::runHandler(bool inChild) {
    // The vector is read afresh from 0000:0020 at each interrupt, so a handler that the program
    // installs or removes takes effect at the next one.
    uint16_t vectorOffset = word(timerVector * 4u), vectorSegment = word(timerVector * 4u + 2);
    pic_.acknowledge();
    Registers before;
    before.read(uc_);

    // What the CPU does on an interrupt: flags, CS and IP onto the stack,
    // interrupts and single-step off, the vector into CS:IP. The model's
    // return address stands in for the interrupted one.
    uint16_t sp = uint16_t(before.esp - 6);
    uint16_t ss = uint16_t(before.ss);
    setWord(linear(ss, sp), returnOffset);
    setWord(linear(ss, uint16_t(sp + 2)), biosSegment);
    // The flags are stored as they were before the interrupt, so the handler's iret turns
    // interrupts on again and the comparison below finds the flag unchanged.
    setWord(linear(ss, uint16_t(sp + 4)), uint16_t(before.eflags));
    setLow(UC_X86_REG_ESP, sp);
    setReg(UC_X86_REG_EFLAGS, before.eflags & ~(flagInterrupt | flagTrap));
    setReg(UC_X86_REG_CS, vectorSegment);
    setReg(UC_X86_REG_EIP, vectorOffset);

    // Only a handler in the program's own segment is measured. The BIOS's handler runs too and
    // costs time, but leaves no figures.
    bool programs = vectorSegment == pspSegment;
    inHandler_ = programs;
    inInterrupt_ = true;
    current_ = {};
    current_.periodUs = double(pit_.period()) * 1e6 / double(emu::Pit::inputHz);
    current_.startUs = microsecondsOf(now_);
    if (programs && phase_ != Phase::Fade)
        for (const RunSetup::Poke& poke : setup_.pokes)
            if (poke.beforeRun == programRuns_ + report_.childRuns.size())
                mem_[linear(pspSegment, poke.offset)] = poke.value;
    if (setup_.subTickOffset) current_.subTick = mem_[linear(pspSegment, setup_.subTickOffset)];
    if (setup_.tickCounterOffset)
        current_.tickCounter = mem_[linear(pspSegment, setup_.tickCounterOffset)];
    accesses_.clear();
    stop_ = Stop::None;
    uc_err error = uc_emu_start(uc_, linear(vectorSegment, vectorOffset), returnLinear, 0, 0);
    inHandler_ = inInterrupt_ = false;
    uint32_t cs = reg(UC_X86_REG_CS), ip = reg(UC_X86_REG_EIP);
    if (error != UC_ERR_OK)
        problem(std::string("emulation failed in the handler: ") + uc_strerror(error));
    if (stop_ == Stop::Fault) return;
    // Coming to rest anywhere but at the return halt means that the handler did not end with a
    // matching iret, so the interrupted program cannot be resumed.
    if (cs != biosSegment || (ip & 0xFFFF) != returnOffset) {
        problem("the interrupt handler stopped at " + hex(cs) + ":" + hex(ip));
        stop_ = Stop::Fault;
        return;
    }

    // Without an end of interrupt the controller would still hold the request in service, and
    // interruptReady() would stay false for later periods.
    if (programs && pic_.read8(emu::Pic::commandPort) != 0)
        problem("the interrupt handler returned without an end of interrupt");
    Registers after;
    after.read(uc_);
    for (const std::string& name : Registers::differences(before, after))
        problem("the interrupt handler changed the interrupted program's " + name);
    // This also undoes any register change just reported, so one such fault does not spoil the
    // rest of the run.
    before.write(uc_);  // back where the interrupt came
    if (!programs) return;
    bool profiled = current_.portAccesses >= setup_.profileMinPorts;
    for (size_t i = 0; i < runInstructions_.size(); ++i) {
        if (profiled) {
            routineInstructions_[i] += runInstructions_[i];
            routinePrefixed_[i] += runPrefixed_[i];
        }
        // Cleared whether or not the run was counted, so that a run with too few port accesses
        // does not leak into the next.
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

// The child does nothing but take the time that the handler leaves it. Its
// registers hold values of their own, so that a handler that does not give
// them back shows.
void SlowPc::runChild() {
    Registers program;
    program.read(uc_);
    // The first paragraph after the program's block holds DOS's memory control block, so the
    // child's segment starts one further on.
    uint16_t childSegment = uint16_t(pspSegment + dos_.blockParagraphs() + 1);
    Registers child = program;
    child.eax = 0x11111111;
    child.ebx = 0x22222222;
    child.ecx = 0x33333333;
    child.edx = 0x44444444;
    child.esi = 0x55555555;
    child.edi = 0x66666666;
    child.ebp = 0x77777777;
    child.esp = comStackTop;
    child.ds = child.es = child.ss = child.cs = childSegment;
    child.fs = 0x1234;
    child.gs = 0x2345;
    child.eip = programOffset;
    // Bit 1 of the flags always reads as one. The direction flag is set on purpose: a handler that
    // uses string instructions without clearing it first would run backwards.
    child.eflags = 0x0002 | flagInterrupt | flagDirection;
    child.write(uc_);

    phase_ = Phase::Child;
    uint64_t start = now_;
    childEnd_ = now_ + uint64_t(unitsOf(setup_.childSeconds * 1e6));
    // Handler runs follow one another for as long as a request waits; otherwise time jumps
    // straight to the next expiry or the child's end. The interrupt flag needs no test, since the
    // child has it set and executes nothing. A run begun just before the end is completed, so
    // childUs can exceed the time asked for.
    while (stop_ != Stop::Fault && now_ < childEnd_) {
        if (interruptReady()) {
            runHandler(true);
            continue;
        }
        pass(std::min(pit_.unitsToExpiry(), childEnd_ - now_));
    }
    report_.childUs = microsecondsOf(now_ - start);
    phase_ = Phase::Fade;
    program.write(uc_);
    // AX zero and carry clear tell the program that its load-and-execute call succeeded.
    setLow(UC_X86_REG_EAX, 0);
    setCarry(false);
}

// The image behind its PSP, the interrupt vectors, the BIOS's timer
// handler and the model's return halt; the registers as DOS starts a .COM
// program.
void SlowPc::loadProgram() {
    std::ifstream image(setup_.program, std::ios::binary);
    if (!image) throw std::runtime_error("cannot read " + setup_.program.string());
    std::vector<char> bytes{std::istreambuf_iterator<char>(image), {}};
    // The image must end below the stack top, or it would overwrite the word where the stack
    // begins.
    if (bytes.size() > comStackTop - programOffset)
        throw std::runtime_error(setup_.program.string() + " is too large for a .COM program");
    std::memcpy(mem_.data() + linear(pspSegment, programOffset), bytes.data(), bytes.size());

    // Every vector starts at the BIOS's timer handler, so a timer interrupt that comes before the
    // program installs its own is simply ended.
    for (int v = 0; v < 256; ++v) {
        setWord(v * 4u, biosTimerOffset);
        setWord(v * 4u + 2, biosSegment);
    }
    const uint8_t biosTimer[] = {
        0x50, 0xB0, emu::Pic::endOfInterruptCommand, 0xE6, uint8_t(emu::Pic::commandPort),
        0x58, 0xCF};  // push ax; mov al,20h; out 20h,al; pop ax; iret
    std::memcpy(mem_.data() + biosTimerLinear, biosTimer, sizeof biosTimer);
    mem_[returnLinear] = 0xF4;  // hlt

    // The environment and the PSP DOS builds for "MUZAK.COM" with an empty
    // command line.
    const char environment[] = "PATH=C:\\\0COMSPEC=C:\\COMMAND.COM\0\0\x01\0C:\\MUZAK.COM";
    std::memcpy(mem_.data() + linear(environmentSegment, 0), environment, sizeof environment);
    uint8_t* psp = mem_.data() + linear(pspSegment, 0);
    host::buildPsp(psp, {});
    constexpr uint16_t pspEnvironment = 0x2C;
    setWord(linear(pspSegment, pspEnvironment), environmentSegment);

    Registers start;
    start.esp = comStackTop;
    start.ds = start.es = start.fs = start.gs = start.ss = start.cs = pspSegment;
    start.eip = programOffset;
    start.eflags = 0x0002 | flagInterrupt;
    start.write(uc_);
    setWord(linear(pspSegment, comStackTop), 0);  // a near return reaches int 20h
}

// Loads the program and drives it until it ends, fails or outstays its time, then completes the
// report. A waiting interrupt goes before the main flow, and the time limit is tested on each
// round, so a handler that takes all the time cannot keep the loop going for ever. The report is
// moved out at the end, so an object serves for one run.
RunReport SlowPc::run() {
    loadProgram();
    while (true) {
        if (phase_ == Phase::Fade && now_ > childEnd_ + unitsOf(setup_.afterChildSeconds * 1e6)) {
            problem("the program did not end within " +
                    std::to_string(int(setup_.afterChildSeconds)) + " s of its child's end");
            break;
        }
        if (interruptReady() && interruptsEnabled()) {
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

    if (phase_ == Phase::Fade) report_.fadeUs = microsecondsOf(now_ - childEnd_);
    for (const auto& [port, count] : unknownPorts_)
        problem("port " + hex(port) + " (" + std::to_string(count) + " accesses) has no device");
    if (census_.undecodedBlocks())
        problem(std::to_string(census_.undecodedBlocks()) +
                " code blocks did not decode to their full length");
    report_.totalInstructions = instructions_;
    // The figures are copied while both arrays still share their index; the removal and the sort
    // below break that link.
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

// Each call builds a fresh machine, so nothing carries over from one run to the next.
RunReport runProgram(const RunSetup& setup) { return SlowPc(setup).run(); }

}  // namespace dosbench
