/*
 * Turns the recorded interrupts of one program run into figures, and prints figures as Markdown
 * tables and as lists of goals. figuresOf() does the reckoning and the print functions read its
 * result, so a run's figures must be complete before they are called. It leaves floorLost alone:
 * that comes from a second run and is filled in by the caller before the crafted modules are
 * printed. Both goal printers return false for an empty list, a missed goal or a problem in a run.
 * Times are kept in microseconds and turned into milliseconds for print.
 */
#include "figures.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>

namespace dosbench {

namespace {

// Goals for the 386SX-16.
constexpr double cpuShareGoal = 0.06;
constexpr double instructionsPerPortGoal = 3;
// Held against the heaviest tick of a crafted module, while the goal of 3 above is for the
// heaviest 1 % of single interrupts.
constexpr double craftedInstructionsPerPortGoal = 2.5;
constexpr uint32_t quietInstructionsGoal = 30;
constexpr double uploadInstructionsPerByteGoal = 12;
// The length of the cycle by which interrupts are sorted into positions when their counts are not
// known.
constexpr int interruptsPerTick = 16;
// The subTick that the interrupt with the pre-row step finds, and the one
// before it, in which MUZAK.COM reads the row.
constexpr int preRowCount = 1;
constexpr int rowReadCount = 2;

// Takes the values by copy because it sorts them. Without values the result keeps the defaults of
// Spread.
Spread spreadOf(std::vector<double> values) {
    Spread s;
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    s.mean = std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
    // The smallest value that 99 % of the interrupts do not exceed.
    size_t rank = (values.size() * 99 + 99) / 100;
    // The rank counts from 1. With 200 values it is (19800 + 99) / 100 = 198, so the value at
    // index 197; with 5 values it is 5, the largest. It cannot exceed the number of values.
    s.p99 = values[std::max<size_t>(rank, 1) - 1];
    s.max = values.back();
    return s;
}

// The pattern must hold exactly one conversion, for a double. Text longer than 63 characters is
// cut.
std::string format(const char* pattern, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

// A whole of zero gives 0.00 % instead of a division by zero.
std::string percentOf(uint64_t part, uint64_t whole) {
    return format("%.2f %%", whole ? 100.0 * double(part) / double(whole) : 0);
}

// Gives 0 when no tick was found or it had no port access. Such a module can then not be the worst
// one.
double heaviestTickPerPort(const ModuleFigures& f) {
    return f.heaviestTickPortAccesses
               ? double(f.heaviestTickInstructions) / f.heaviestTickPortAccesses
               : 0;
}

// Exit codes and problems of the runs: any makes the figures doubtful.
bool printProblems(std::ostream& out, const std::vector<const ModuleFigures*>& modules) {
    // The loop does not stop at the first problem, so that each one is printed.
    bool clean = true;
    for (const ModuleFigures* f : modules) {
        if (f->exitCode != 0) {
            clean = false;
            out << "  " << f->module << ": the program did not exit with code 0\n";
        }
        for (const std::string& p : f->problems) {
            clean = false;
            out << "  " << f->module << ": " << p << "\n";
        }
    }
    return clean;
}

// The pattern is for the mean alone; the other two figures are printed without decimals.
std::string spreadText(const Spread& s, const char* pattern = "%.0f") {
    return format(pattern, s.mean) + " / " + format("%.0f", s.p99) + " / " + format("%.0f", s.max);
}

}  // namespace

// Goes over the child's runs several times: for the sums, for the quiet interrupts, by weight, and
// once more in time order for the ticks. The cost model must be the one the program ran with, or
// the times do not fit the recorded periods.
ModuleFigures figuresOf(const std::string& module, const RunReport& report, const CostModel& cost) {
    ModuleFigures f;
    f.module = module;
    const std::vector<HandlerRun>& runs = report.childRuns;
    f.interrupts = runs.size();
    std::vector<double> instructions, ports;
    uint64_t allInstructions = 0, prefixed = 0;
    double busyUs = 0;
    for (const HandlerRun& r : runs) {
        instructions.push_back(r.instructions);
        ports.push_back(r.portAccesses);
        allInstructions += r.instructions;
        prefixed += r.prefixed;
        busyUs += r.us(cost);
    }
    // A quiet interrupt only counts down: it ends its interrupt and makes no
    // other port access, and finds neither a tick, nor a pre-row step, nor a
    // row due to be read (MUZAK.COM reads it in the interrupt before the
    // pre-row step). Where the counts are not known: the positions in the
    // cycle of sixteen where no interrupt ever reached a port but for its
    // end of interrupt.
    bool working[interruptsPerTick] = {};
    // A pass of its own, since a position is known to be idle only after all runs are seen. If run
    // 35 makes 4 port accesses, position 35 % 16 = 3 is working, and runs 3 and 19 are not quiet
    // either.
    for (size_t i = 0; i < runs.size(); ++i)
        if (runs[i].portAccesses > 1) working[i % interruptsPerTick] = true;
    auto quiet = [&](size_t i) {
        const HandlerRun& r = runs[i];
        // A negative count means not known.
        if (r.subTick < 0 || r.tickCounter < 0) return !working[i % interruptsPerTick];
        // With tickCounter 1 and subTick 2 the row is due, so the run is not quiet even if its
        // only port access ends the interrupt. With tickCounter 2 the same run is quiet.
        bool rowDue = r.tickCounter == 1 && r.subTick <= rowReadCount;
        return r.portAccesses == 1 && r.subTick > preRowCount && !rowDue;
    };
    for (size_t i = 0; i < runs.size(); ++i)
        if (quiet(i)) {
            ++f.quietInterrupts;
            // The maximum, not the mean, is kept, so a single long quiet interrupt is enough to
            // miss the goal.
            f.quietInstructionsMax = std::max(f.quietInstructionsMax, runs[i].instructions);
        }
    f.instructions = spreadOf(instructions);
    f.portAccesses = spreadOf(ports);
    f.prefixedShare = allInstructions ? double(prefixed) / double(allInstructions) : 0;

    // A sorted copy, because the search for ticks below needs the runs in the order they happened.
    std::vector<HandlerRun> byTime = runs;
    std::sort(byTime.begin(), byTime.end(),
              [&](const HandlerRun& a, const HandlerRun& b) { return a.us(cost) > b.us(cost); });
    if (!byTime.empty()) {
        // One percent, rounded down but at least one run: 250 runs give 2, and 80 give 1.
        size_t top = std::max<size_t>(1, byTime.size() / 100);
        uint64_t topInstructions = 0, topPorts = 0;
        for (size_t i = 0; i < top; ++i) {
            topInstructions += byTime[i].instructions;
            topPorts += byTime[i].portAccesses;
        }
        // The ratio of the sums, not the mean of the ratios. Runs of 300 instructions for 100
        // accesses and 10 for 1 give 310 / 101 = 3.07, where the mean of 3 and 10 would be 6.5.
        f.heaviestInstructionsPerPort = topPorts ? double(topInstructions) / double(topPorts) : 0;
        f.heaviestUs = byTime[0].us(cost);
        f.heaviestPeriodUs = byTime[0].periodUs;
        f.heaviestInstructions = byTime[0].instructions;
        f.heaviestPortAccesses = byTime[0].portAccesses;
    }
    // Ticks: a run that finds subTick 0, with the runs after it that do
    // more than end their interrupt, up to one that finds the pre-row count.
    double tickUs = 0, heaviestTickUs = -1;
    uint32_t tickInstructions = 0, tickPorts = 0, tickInterrupts = 0;
    bool inTick = false;
    // Closes the open tick and keeps its sums if it took longer than the heaviest so far; on a tie
    // the earlier one stays. It does nothing when no tick is open, so it may be called at each
    // boundary.
    auto endTick = [&] {
        if (inTick && tickUs > heaviestTickUs) {
            heaviestTickUs = tickUs;
            f.heaviestTickInstructions = tickInstructions;
            f.heaviestTickPortAccesses = tickPorts;
            f.heaviestTickInterrupts = tickInterrupts;
        }
        inTick = false;
    };
    for (const HandlerRun& r : runs) {
        // The old tick must be closed before a new one clears the sums. A run at the pre-row count
        // closes the tick without being part of it.
        if (r.subTick == 0 || r.subTick == preRowCount) endTick();
        if (r.subTick == 0) {
            inTick = true;
            tickUs = 0;
            tickInstructions = tickPorts = tickInterrupts = 0;
        }
        // The run that opens the tick counts whatever it does, later ones only if they do more
        // than end their interrupt. Runs with 40, 20 and 1 port accesses make a tick of 60
        // accesses in 2 interrupts.
        if (inTick && (r.subTick == 0 || r.portAccesses > 1)) {
            tickUs += r.us(cost);
            tickInstructions += r.instructions;
            tickPorts += r.portAccesses;
            ++tickInterrupts;
        }
    }
    // The last tick may have no later run to close it.
    endTick();
    // Handler time as a part of the child's whole time: 3 s in a child of 60 s is 0.05.
    f.cpuShare = report.childUs > 0 ? busyUs / report.childUs : 0;
    f.timerPeriods = report.timerPeriods;
    f.lost = report.lost;
    f.uploadBytes = report.upload.bytes;
    // The rates are per step from one byte to the next, one fewer than the bytes, so a single byte
    // would divide by zero. 1001 bytes with 11,000 instructions give 11.0.
    if (report.upload.bytes > 1) {
        f.uploadInstructionsPerByte =
            double(report.upload.instructions) / double(report.upload.bytes - 1);
        f.uploadPortsPerByte = double(report.upload.portAccesses) / double(report.upload.bytes - 1);
    }
    f.fadeRuns = report.fadeRuns;
    f.fadeLost = report.fadeLost;
    f.fadeMs = report.fadeUs / 1000;
    f.exitCode = report.exitCode;
    f.problems = report.problems;
    // Without runs the figures are zero and would meet the goals, so this is reported as a
    // problem. It has to follow the assignment of the report's problems, which would overwrite it.
    if (runs.empty()) f.problems.push_back("no timer interrupt ran the program's handler");
    return f;
}

// The heading, the alignment row and the cells in the loop must keep the same columns in the same
// order.
void printTable(std::ostream& out, const std::vector<ModuleFigures>& modules) {
    out << "| module | interrupts | instructions / int (mean / p99 / max) | port accesses / int "
           "(mean / p99 / max) | instr. per port, heaviest 1 % | 66h/67h share | quiet int. max "
           "instr. | heaviest int. / timer period | CPU share | lost | upload instr. / byte "
           "(ports) | fade (lost) | exit |\n"
        << "|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n";
    for (const ModuleFigures& f : modules) {
        out << "| " << f.module << " | " << f.interrupts << " | " << spreadText(f.instructions)
            << " | " << spreadText(f.portAccesses, "%.1f") << " | "
            << format("%.1f", f.heaviestInstructionsPerPort) << " | "
            << format("%.0f %%", 100 * f.prefixedShare) << " | " << f.quietInstructionsMax << " | "
            << format("%.2f ms", f.heaviestUs / 1000) << " / "
            << format("%.2f ms", f.heaviestPeriodUs / 1000) << " | "
            << format("%.1f %%", 100 * f.cpuShare) << " | " << f.lost << " ("
            << format("%.2f %%",
                      f.timerPeriods ? 100.0 * double(f.lost) / double(f.timerPeriods) : 0)
            << ") | " << format("%.1f", f.uploadInstructionsPerByte) << " ("
            << format("%.1f", f.uploadPortsPerByte) << ") | " << format("%.0f ms", f.fadeMs) << " ("
            << f.fadeLost << ") | " << f.exitCode << " |\n";
    }
}

bool printGoals(std::ostream& out, const std::vector<ModuleFigures>& modules,
                const CostModel& cost) {
    // The search for the worst module below reads through the result of max_element, which for an
    // empty list points to no element.
    if (modules.empty()) return false;
    bool all = true;
    // Returns a copy of the module with the largest figure, the first one on a tie. The const
    // references that take the result keep the copy alive.
    auto worst = [&](const std::function<double(const ModuleFigures&)>& of) {
        return *std::max_element(
            modules.begin(), modules.end(),
            [&](const ModuleFigures& a, const ModuleFigures& b) { return of(a) < of(b); });
    };
    auto line = [&](const std::string& goal, bool met, const std::string& figure) {
        all = all && met;
        out << "  " << (met ? "met     " : "NOT MET ") << goal << ": " << figure << "\n";
    };

    // Interrupts whose port accesses alone take more than two periods cannot
    // keep up whatever the code around them: the sequences set that floor.
    std::vector<const ModuleFigures*> floored;
    // With 2 us per access and a period of 320 us, a heaviest interrupt of 400 accesses takes 800
    // us for them alone, more than the 640 us of two periods, so its module is listed here.
    for (const ModuleFigures& f : modules)
        if (f.heaviestPortAccesses * cost.portAccessUs > 2 * f.heaviestPeriodUs)
            floored.push_back(&f);
    uint64_t lostTotal = 0, lostFloored = 0;
    for (const ModuleFigures& f : modules) lostTotal += f.lost;
    for (const ModuleFigures* f : floored) lostFloored += f->lost;
    // Chosen by share and not by number: 5 lost of 1,000 outweighs 8 lost of 10,000.
    const ModuleFigures& mostLost = worst([](const ModuleFigures& f) {
        return f.timerPeriods ? double(f.lost) / double(f.timerPeriods) : 0;
    });
    // Met when all the losses are in modules at the floor. The figure still gives the total, with
    // those included.
    line("no timer interrupt lost", lostTotal == lostFloored,
         std::to_string(lostTotal) + " lost in all; most " + std::to_string(mostLost.lost) +
             " of " + std::to_string(mostLost.timerPeriods) + " (" + mostLost.module + ")");
    for (const ModuleFigures* f : floored)
        out << "           floor: " << f->module << "'s heaviest interrupt has "
            << f->heaviestPortAccesses << " port accesses, "
            << format("%.2f", f->heaviestPortAccesses * cost.portAccessUs / f->heaviestPeriodUs)
            << " timer periods for them alone\n";

    const ModuleFigures& cpu = worst([](const ModuleFigures& f) { return f.cpuShare; });
    // The exact share is compared, not the printed one: 0.0604 is printed as 6.0 % and misses the
    // goal.
    line("CPU share at most 6 %", cpu.cpuShare <= cpuShareGoal,
         format("%.1f %%", 100 * cpu.cpuShare) + " (" + cpu.module + ")");
    const ModuleFigures& perPort =
        worst([](const ModuleFigures& f) { return f.heaviestInstructionsPerPort; });
    line("at most 3 instructions per port access in the heaviest 1 %",
         perPort.heaviestInstructionsPerPort <= instructionsPerPortGoal,
         format("%.1f", perPort.heaviestInstructionsPerPort) + " (" + perPort.module + ")");
    const ModuleFigures& quiet =
        worst([](const ModuleFigures& f) { return f.quietInstructionsMax; });
    line("quiet interrupts at most 30 instructions",
         quiet.quietInstructionsMax <= quietInstructionsGoal,
         std::to_string(quiet.quietInstructionsMax) + " (" + quiet.module + ")");
    const ModuleFigures& upload =
        worst([](const ModuleFigures& f) { return f.uploadInstructionsPerByte; });
    line("upload at most 12 instructions per byte",
         upload.uploadInstructionsPerByte <= uploadInstructionsPerByteGoal,
         format("%.1f", upload.uploadInstructionsPerByte) + " (" + upload.module + ")");
    std::vector<const ModuleFigures*> figures;
    for (const ModuleFigures& f : modules) figures.push_back(&f);
    // printProblems() stands first so that problems are printed even when a goal was already
    // missed.
    return printProblems(out, figures) && all;
}

void printCraftedTable(std::ostream& out, const std::vector<CraftedFigures>& modules) {
    out << "| module | holds | heaviest tick: instructions + port accesses (interrupts) | "
           "instr. per port there | heaviest int. / two periods | lost (slow-down) | lost at "
           "the floor | CPU share |\n"
        << "|---|---|--:|--:|--:|--:|--:|--:|\n";
    for (const CraftedFigures& c : modules) {
        // A negative floorLost means that no floor run was added, and is shown as a dash.
        const ModuleFigures& f = c.figures;
        out << "| " << f.module << " | " << c.what << " | " << f.heaviestTickInstructions << " + "
            << f.heaviestTickPortAccesses << " (" << f.heaviestTickInterrupts << ") | "
            << format("%.2f", heaviestTickPerPort(f)) << " | "
            << format("%.2f ms", f.heaviestUs / 1000) << " / "
            << format("%.2f ms", 2 * f.heaviestPeriodUs / 1000) << " | " << f.lost << " ("
            << percentOf(f.lost, f.timerPeriods) << ") | "
            << (f.floorLost < 0 ? std::string("-")
                                : std::to_string(f.floorLost) + " (" +
                                      percentOf(uint64_t(f.floorLost), f.timerPeriods) + ")")
            << " | " << format("%.1f %%", 100 * f.cpuShare) << " |\n";
    }
}

bool printCraftedGoals(std::ostream& out, const std::vector<CraftedFigures>& modules,
                       const CostModel& cost) {
    if (modules.empty()) return false;
    bool all = true;
    auto line = [&](const std::string& goal, bool met, const std::string& figure) {
        all = all && met;
        out << "  " << (met ? "met     " : "NOT MET ") << goal << ": " << figure << "\n";
    };
    const CraftedFigures& perPort = *std::max_element(
        modules.begin(), modules.end(), [](const CraftedFigures& a, const CraftedFigures& b) {
            return heaviestTickPerPort(a.figures) < heaviestTickPerPort(b.figures);
        });
    // The worst module stands for all: if its ratio is within the goal, so are the others.
    line("at most 2.5 instructions per port access in each module's heaviest tick",
         heaviestTickPerPort(perPort.figures) <= craftedInstructionsPerPortGoal,
         format("%.2f", heaviestTickPerPort(perPort.figures)) + " (" + perPort.figures.module +
             ")");

    // Where the port accesses alone lose edges, no code around them can keep
    // every one: the goal there is to come near that floor.
    const double floorAccessUs = floorOf(cost).portAccessUs;
    std::string losing;
    uint64_t lost = 0;
    for (const CraftedFigures& c : modules) {
        const ModuleFigures& f = c.figures;
        // Only modules with a floor of exactly zero are judged. Above zero the accesses alone
        // already lose interrupts, and below zero there is no floor to compare with.
        if (f.floorLost != 0 || f.lost == 0) continue;
        lost += f.lost;
        // The first name opens the bracket and later ones follow a comma; the goal line closes it
        // only if there was a name.
        losing += (losing.empty() ? " (" : ", ") + f.module;
    }
    line("no timer interrupt lost where the port accesses alone lose none",
         lost == 0, std::to_string(lost) + " lost" + (losing.empty() ? "" : losing + ")"));
    for (const CraftedFigures& c : modules) {
        const ModuleFigures& f = c.figures;
        if (f.floorLost <= 0) continue;
        // In milliseconds for print; the next figure turns it back into microseconds to divide by
        // the period. An access time of 2 us and 400 accesses give 0.80 ms, or 2.50 periods of 320
        // us.
        double portsMs = f.heaviestPortAccesses * floorAccessUs / 1000;
        out << "           floor: " << f.module << " (" << c.what << ") loses " << f.floorLost
            << " (" << percentOf(uint64_t(f.floorLost), f.timerPeriods)
            << ") at the floor: its heaviest interrupt's " << f.heaviestPortAccesses
            << " port accesses take " << format("%.2f ms", portsMs) << ", "
            << format("%.2f", portsMs * 1000 / f.heaviestPeriodUs)
            << " timer periods, where the latch holds one; measured " << f.lost << " ("
            << percentOf(f.lost, f.timerPeriods) << ")\n";
    }
    std::vector<const ModuleFigures*> figures;
    for (const CraftedFigures& c : modules) figures.push_back(&c.figures);
    return printProblems(out, figures) && all;
}

}  // namespace dosbench
