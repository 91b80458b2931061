// The figures of one module's run on the slow PC, the table they make and
// how they stand against the targets for that machine.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "slow_pc.h"

namespace dosbench {

struct Spread {
    double mean = 0;
    double p99 = 0;
    double max = 0;
};

struct ModuleFigures {
    std::string module;
    uint64_t interrupts = 0;
    Spread instructions, portAccesses;
    double prefixedShare = 0;                // of the handler's instructions, with 66h or 67h
    double heaviestInstructionsPerPort = 0;  // over the heaviest 1 % of interrupts
    uint64_t quietInterrupts = 0;  // count-down only: the end of interrupt is their one access
    uint32_t quietInstructionsMax = 0;
    double heaviestUs = 0, heaviestPeriodUs = 0;
    uint32_t heaviestInstructions = 0, heaviestPortAccesses = 0;
    // The heaviest tick's work: its own interrupt and those after it that
    // go on with its voice pass (each with more than the end of interrupt),
    // up to the next pre-row step; where the runs' subTick is known.
    uint32_t heaviestTickInstructions = 0, heaviestTickPortAccesses = 0, heaviestTickInterrupts = 0;
    double cpuShare = 0;  // of the child's time
    uint64_t timerPeriods = 0, lost = 0;
    // The same module on a machine whose instructions take no time: what
    // its port accesses alone lose (-1: not measured).
    int64_t floorLost = -1;
    double uploadInstructionsPerByte = 0, uploadPortsPerByte = 0;
    uint64_t uploadBytes = 0;
    uint64_t fadeRuns = 0, fadeLost = 0;
    double fadeMs = 0;
    int exitCode = -1;
    std::vector<std::string> problems;
};

ModuleFigures figuresOf(const std::string& module, const RunReport& report, const CostModel& cost);

// A Markdown table, one row per module.
void printTable(std::ostream& out, const std::vector<ModuleFigures>& modules);

// Each target with the worst module's figure against it; returns whether
// every one is met.
bool printGoals(std::ostream& out, const std::vector<ModuleFigures>& modules,
                const CostModel& cost);

// The crafted modules (bench/dos/crafted_modules.h), with what each holds:
// their table and their goals.
struct CraftedFigures {
    std::string what;
    ModuleFigures figures;
};
void printCraftedTable(std::ostream& out, const std::vector<CraftedFigures>& modules);
bool printCraftedGoals(std::ostream& out, const std::vector<CraftedFigures>& modules,
                       const CostModel& cost);

}  // namespace dosbench
