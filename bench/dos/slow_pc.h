// A 386SX-16 PC with a GF1 card, modelled for timing: a real-mode DOS
// program (a .COM image) runs instruction by instruction in Unicorn, and
// every instruction and every ISA port access costs a fixed time. The PC is
// the emulated PC's own parts (emu/): the timer raises IRQ0 at the rate the
// program sets; the interrupt controller latches one request, so a period
// that ends while a request already waits is lost; the display status
// shows the retrace as the emulated PC's does; the card is the project's
// model, advanced to the current time before each of its port accesses, so
// that what the handler reads back is what the machine would give. DOS
// keeps the program's memory block as the emulated PC's DOS does. While the
// program runs its child (load-and-execute), the child is idle: the
// timer's interrupts run the installed interrupt-8 handler back to back
// with the child's time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace dosbench {

struct PortAccess {
    bool out;
    uint8_t width;  // 8 or 16
    uint16_t port;
    uint32_t value;
    bool operator==(const PortAccess&) const = default;
};

struct CostModel {
    double instructionUs = 0.25;  // 386SX at 16 MHz: about 4 clocks an instruction
    double portAccessUs = 1.0;    // one ISA bus cycle to a port
    // A rep-prefixed string instruction counts once per element (and once
    // for its final test): on the 386 each element costs about 4 clocks.
};

// The least any code could cost: each port access its bus cycle and the
// instruction that makes it, every other instruction free.
inline CostModel floorOf(const CostModel& cost) {
    return {.instructionUs = 0, .portAccessUs = cost.portAccessUs + cost.instructionUs};
}

// One run of the interrupt-8 handler, from its entry to its iret.
struct HandlerRun {
    uint32_t instructions = 0;
    uint32_t portAccesses = 0;
    uint32_t prefixed = 0;  // instructions with a 66h or 67h prefix
    double periodUs = 0;    // the timer period when it ran
    double startUs = 0;     // machine time at its first instruction
    int subTick = -1;       // with RunSetup::subTickOffset: the count it found
    int tickCounter = -1;   // with RunSetup::tickCounterOffset: the ticks it found left in the row
    double us(const CostModel& cost) const {
        return instructions * cost.instructionUs + portAccesses * cost.portAccessUs;
    }
};

// The program's writes to card memory through the data port (B+0x107):
// what the stretch from the first such write to the last cost.
struct UploadCost {
    uint64_t bytes = 0;
    uint64_t instructions = 0;
    uint64_t portAccesses = 0;
};

struct RunSetup {
    std::filesystem::path program;  // the .COM image
    std::filesystem::path module;   // opened as "muzak.pcx"
    double childSeconds = 60;       // how long "main.pcx" runs
    // A program that has not ended this long after its child is stopped: a
    // handler that takes more than a period leaves it no time at all.
    double afterChildSeconds = 600;
    CostModel cost;
    uint16_t cardBase = 0x220;
    // Optional: attribute the handler's instructions to the program's
    // routines (name and start offset in the image's segment, sorted).
    std::vector<std::pair<uint16_t, std::string>> symbols;
    // With symbols: only the handler's runs with at least this many port
    // accesses count towards the routines' figures.
    uint32_t profileMinPorts = 0;
    // Keep the handler's port accesses, run by run (RunReport::handlerAccesses).
    bool recordHandlerAccesses = false;
    // Optional: what the handler's reads answer before the fade, in place of
    // the card (another machine's record of the same module, run by run): a
    // read that stands where the record has a read of the same port, counted
    // in the handler's whole stream of accesses with the ends of interrupt
    // left out, gets the value recorded there. So the two may end their
    // interrupts at other places in the same stream.
    const std::vector<std::vector<PortAccess>>* handlerReads = nullptr;
    // Optional: bytes written into the program's segment before the run of
    // the handler with the given index (counted from its first run), as the
    // main flow writes them between two interrupts.
    struct Poke {
        size_t beforeRun;
        uint16_t offset;
        uint8_t value;
    };
    std::vector<Poke> pokes;
    // Optional: the offset in the program's segment of the byte by which the
    // handler counts its interrupts (PlayerData's subTick); each run keeps
    // the value it found there (HandlerRun::subTick).
    uint16_t subTickOffset = 0;
    // The same for the byte that counts a row's ticks down (tickCounter).
    uint16_t tickCounterOffset = 0;
    // Keep the program's own port accesses from its start to its child's
    // (RunReport::startAccesses): the loader's upload, the card's start-up,
    // the timer's.
    bool recordStartAccesses = false;
    // Optional: the bytes at this offset in the program's segment, this
    // many, kept as each run of the handler before the fade ends its
    // interrupt (RunReport::handlerStates).
    uint16_t stateOffset = 0, stateBytes = 0;
};

struct RoutineCost {
    std::string name;
    uint64_t instructions = 0;
    uint64_t prefixed = 0;
};

struct RunReport {
    // While the child ran.
    std::vector<HandlerRun> childRuns;
    uint64_t timerPeriods = 0;  // periods that ended
    uint64_t lost = 0;          // of them, requests lost while another waited
    double childUs = 0;
    // From the child's end to the program's exit: the fade.
    uint64_t fadeRuns = 0;
    uint64_t fadeLost = 0;
    double fadeUs = 0;

    UploadCost upload;
    std::vector<RoutineCost> handlerRoutines;  // with symbols: by instructions, largest first
    uint64_t totalInstructions = 0;
    int exitCode = -1;  // from function 4Ch; -1: the program did not end
    // Unserved DOS calls, unknown ports, faults, registers the handler
    // changed, a handler that did not return: anything that makes the
    // figures doubtful.
    std::vector<std::string> problems;
    std::vector<std::string> dosCalls;  // in order, "4a 1000 1000", "3d muzak.pcx", ...
    // With recordHandlerAccesses: the port accesses of each run of the
    // program's handler before the fade.
    std::vector<std::vector<PortAccess>> handlerAccesses;
    std::vector<std::vector<uint8_t>> handlerStates;
    // With recordStartAccesses.
    std::vector<PortAccess> startAccesses;
};

RunReport runProgram(const RunSetup& setup);

// The interrupt controller's non-specific end of interrupt, the handler's
// last access.
inline bool isEndOfInterrupt(const PortAccess& a) {
    return a.out && a.width == 8 && a.port == 0x20 && a.value == 0x20;
}

// Routine start offsets from a GNU ld map of the image (lines with an
// address and a symbol name in .text), sorted by address.
std::vector<std::pair<uint16_t, std::string>> readMapSymbols(const std::filesystem::path& map);

}  // namespace dosbench
