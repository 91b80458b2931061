// The slow PC's parts (slow_pc.h): the project's own timer, interrupt
// controller, display status and GF1 card on a small port bus, the DOS
// block and PSP rules of the emulated PC, and Unicorn's processor, of which
// the instruction counting is the slow PC's own. Time is the emulated PC's
// unit (emu/timebase.h): each instruction and each port access moves it on.
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "block_census.h"
#include "emu/display.h"
#include "emu/gf1_card.h"
#include "emu/pic.h"
#include "emu/pit.h"
#include "emu/port_device.h"
#include "emu/timebase.h"
#include "platform/host/dos_services.h"
#include "platform/host/process_layout.h"
#include "slow_pc.h"

namespace dosbench {

// The processor's registers by name, as Unicorn numbers them.
struct Registers {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0, ebp = 0, esp = 0;
    uint32_t ds = 0, es = 0, fs = 0, gs = 0, ss = 0, cs = 0, eip = 0, eflags = 0;

    void read(uc_engine* uc);
    void write(uc_engine* uc) const;
    // The names of the registers that differ between the two, flags compared
    // only in the bits an interrupt must give back (direction, interrupt).
    static std::vector<std::string> differences(const Registers& a, const Registers& b);
};

constexpr uint32_t flagCarry = 0x0001, flagTrap = 0x0100, flagInterrupt = 0x0200,
                   flagDirection = 0x0400;

enum class Stop { None, Interrupt, Exec, Terminate, Fault };

class SlowPc final : public emu::TimeSource, public emu::PollClock {
public:
    explicit SlowPc(const RunSetup& setup);
    ~SlowPc();
    RunReport run();

    uint64_t now() const override { return now_; }
    // Each read of the display status is a port access, which takes its
    // time already.
    void waitAtPoll() override {}

private:
    // Time: instructions and port accesses move it on; the timer's periods
    // end as it passes.
    void spend(double units);
    void pass(uint64_t units);
    void periodEnded();
    bool interruptReady();
    bool interruptsEnabled();
    void syncCard();

    // The CPU and memory.
    uint32_t reg(int id);
    void setReg(int id, uint32_t value);
    void setLow(int id, uint16_t value) { setReg(id, (reg(id) & ~0xFFFFu) | value); }
    void setCarry(bool on);
    uint16_t word(uint32_t at) const { return uint16_t(mem_[at] | mem_[at + 1] << 8); }
    void setWord(uint32_t at, uint16_t v) {
        mem_[at] = uint8_t(v);
        mem_[at + 1] = uint8_t(v >> 8);
    }
    std::string string(uint16_t segment, uint16_t offset) const;
    void loadProgram();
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
    emu::PortDevice* deviceAt(uint16_t port);
    uint8_t portIn(uint16_t port);
    void portOut(uint16_t port, int size, uint32_t value);
    void countUpload();
    void endOfInterruptSeen();

    // DOS (slow_pc_dos.cpp).
    void dosService();

    RunSetup setup_;
    // A cost need not be a whole number of units: what is left over of one
    // is carried to the next.
    double instructionUnits_, portUnits_;
    double carried_ = 0;
    uc_engine* uc_ = nullptr;
    std::vector<uint8_t> mem_;
    BlockCensusCache census_;

    // The PC's devices, on its bus.
    emu::Pic pic_;
    emu::Pit pit_{emu::InterruptLine(pic_, 0)};
    emu::Display display_{*this, *this};
    emu::Gf1Card card_;
    std::vector<std::pair<emu::PortRange, emu::PortDevice*>> bus_;
    uint64_t cardUnits_ = 0;  // the card has rendered up to here

    host::Dos dos_;
    std::ifstream module_;
    RunReport report_;
    Stop stop_ = Stop::None;

    // Where the run stands, in time units since the program started.
    uint64_t now_ = 0;
    enum class Phase { Program, Child, Fade } phase_ = Phase::Program;
    uint64_t childEnd_ = 0;
    bool inHandler_ = false;
    bool inInterrupt_ = false;  // any interrupt-8 handler, the program's or the BIOS's
    HandlerRun current_;
    uint64_t instructions_ = 0, ports_ = 0;
    bool uploadSeen_ = false;
    uint64_t uploadFirstInstruction_ = 0, uploadFirstPort_ = 0;
    uint64_t programRuns_ = 0;          // the handler's runs before the child
    std::vector<PortAccess> accesses_;  // of the handler's run, when recorded
    // With handlerReads: the record's accesses in one stream, its ends of
    // interrupt left out, and how far the handler has come in it.
    std::vector<PortAccess> replayStream_;
    size_t replayAt_ = 0;

    // Profile of the handler by routine.
    std::vector<uint32_t> routineStarts_;
    std::vector<uint64_t> routineInstructions_, routinePrefixed_;
    std::vector<uint64_t> runInstructions_, runPrefixed_;  // the handler's run, by routine
    std::map<uint16_t, uint64_t> unknownPorts_;
};

}  // namespace dosbench
