// dos-bench: MUZAK.COM on a model of a 386SX-16 with a GF1 card. For each
// module, the program loads it, plays it while an idle child runs for the
// given time, fades out and exits; the table gives what its interrupt
// handler cost per timer interrupt, what it took from the child, the timer
// interrupts lost, and what the sample upload cost per byte.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include "figures.h"
#include "slow_pc.h"
#include "support/real_modules.h"

namespace fs = std::filesystem;

// Worker threads fill one slot per module, and the results are printed only after all of them have
// joined, so the table keeps the order of the modules whichever run ends first. Returns 0 when
// every goal is met or the modules were only listed, 1 when the input is missing or the CSV cannot
// be written, and 2 when a goal is missed or a module had a problem.
int main(int argc, char** argv) {
    CLI::App app{"MUZAK.COM's interrupt handler, timed on a model of a 386SX-16"};
    fs::path program = fs::path(MUZAK_BIN_DIR) / "MUZAK.COM";
    fs::path map = fs::path(MUZAK_BIN_DIR).parent_path() / "dos" / "MUZAK.COM.map";
    std::vector<fs::path> modules;
    double seconds = 60;
    // Half the hardware threads, between 1 and 8: 12 threads give 6 jobs, 32 give 8.
    // hardware_concurrency may return 0 when it does not know, which the clamp turns into 1.
    unsigned jobs = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 8u);
    int profile = 0;
    bool listModules = false;
    fs::path csv;
    dosbench::CostModel cost;
    app.add_option("modules", modules, "S3M modules (default: the tests' real modules)");
    app.add_option("--program", program, "the DOS program")->capture_default_str();
    app.add_option("--map", map, "its link map, for --profile")->capture_default_str();
    app.add_option("--seconds", seconds, "how long the child runs")->capture_default_str();
    app.add_option("--jobs", jobs, "modules run at once")->capture_default_str();
    app.add_option("--profile", profile,
                   "list the N routines that take most of the handler's instructions");
    app.add_option("--instruction-us", cost.instructionUs, "microseconds per instruction")
        ->capture_default_str();
    app.add_option("--port-us", cost.portAccessUs, "microseconds per port access")
        ->capture_default_str();
    app.add_flag("--list-modules", listModules, "print the modules it would run, one a line");
    app.add_option("--csv", csv,
                   "write every interrupt while the child runs: module, index, start (us), "
                   "instructions, port accesses, prefixed instructions, timer period (us)");
    CLI11_PARSE(app, argc, argv);

    // The default set is fetched only when no module was named. The list is printed before the
    // program is looked for, so --list-modules works without a built MUZAK.COM.
    if (modules.empty()) modules = test::realModules();
    if (listModules) {
        for (const fs::path& m : modules) std::cout << m.string() << "\n";
        return 0;
    }
    if (modules.empty()) {
        std::cerr << "dos-bench: no modules (the real modules could not be fetched)\n";
        return 1;
    }
    if (!fs::exists(program)) {
        std::cerr << "dos-bench: " << program << " does not exist\n";
        return 1;
    }
    std::vector<std::pair<uint16_t, std::string>> symbols;
    // Read once here, as every run gets its own copy in its setup. Without --profile the list
    // stays empty.
    if (profile > 0) symbols = dosbench::readMapSymbols(map);

    // Sized before the threads start and not resized after, so each worker can write its own
    // element without the lock.
    std::vector<dosbench::ModuleFigures> figures(modules.size());
    std::vector<std::vector<dosbench::HandlerRun>> runs(csv.empty() ? 0 : modules.size());
    std::map<std::string, std::pair<uint64_t, uint64_t>> routines;  // instructions, prefixed
    uint64_t handlerInstructions = 0;
    std::mutex lock;
    // The next module to hand out. The atomic increment gives each index to one worker, and a
    // worker ends when its index reaches the number of modules.
    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (size_t i; (i = next++) < modules.size();) {
            dosbench::RunSetup setup;
            setup.program = program;
            setup.module = modules[i];
            setup.childSeconds = seconds;
            setup.cost = cost;
            setup.symbols = symbols;
            dosbench::ModuleFigures f;
            // An exception that left the thread would end the whole process. Caught here it costs
            // only this module: its row keeps the exit code -1 and the message becomes a problem,
            // so the goals are not met.
            try {
                dosbench::RunReport report = dosbench::runProgram(setup);
                f = dosbench::figuresOf(modules[i].filename().string(), report, cost);
                // Kept only for the CSV, as the runs vector has no elements without it. The move
                // comes after figuresOf, which still needs the runs.
                if (!csv.empty()) runs[i] = std::move(report.childRuns);
                // The routine totals are shared by all workers, so they are added up under the
                // lock; it is held to the end of the try block, while the simulation itself runs
                // outside it.
                std::lock_guard<std::mutex> guard(lock);
                for (const dosbench::RoutineCost& r : report.handlerRoutines) {
                    routines[r.name].first += r.instructions;
                    routines[r.name].second += r.prefixed;
                    handlerInstructions += r.instructions;
                }
            } catch (const std::exception& e) {
                f.module = modules[i].filename().string();
                f.problems.push_back(e.what());
            }
            figures[i] = f;
        }
    };
    std::vector<std::thread> threads;
    // At least one worker, so --jobs 0 still runs the modules.
    for (unsigned j = 0; j < std::max(1u, jobs); ++j) threads.emplace_back(worker);
    for (std::thread& t : threads) t.join();

    if (!csv.empty()) {
        std::ofstream out(csv);
        out << "module,index,start_us,instructions,port_accesses,prefixed,period_us\n";
        // One row per interrupt, in the order of the modules; a module whose run threw has no
        // rows. The start time is cut to whole microseconds.
        for (size_t m = 0; m < runs.size(); ++m)
            for (size_t i = 0; i < runs[m].size(); ++i) {
                const dosbench::HandlerRun& r = runs[m][i];
                out << figures[m].module << ',' << i << ',' << uint64_t(r.startUs) << ','
                    << r.instructions << ',' << r.portAccesses << ',' << r.prefixed << ','
                    << r.periodUs << '\n';
            }
        if (!out) {
            std::cerr << "dos-bench: cannot write " << csv << "\n";
            return 1;
        }
    }

    std::printf(
        "MUZAK.COM on a 386SX-16 model: %.2f us per instruction, %.2f us per port access, "
        "IRQ0 latching one request; %g s of music per module\n\n",
        cost.instructionUs, cost.portAccessUs, seconds);
    // The table goes through std::cout and the lines around it through printf; the two keep their
    // order because the streams are left synchronised with stdio.
    dosbench::printTable(std::cout, figures);
    std::cout << "\nGoals, worst module:\n";
    bool met = dosbench::printGoals(std::cout, figures, cost);

    if (profile > 0 && handlerInstructions > 0) {
        // A map is ordered by name, so the totals are copied to a vector to sort them by
        // instructions, largest first.
        std::vector<std::pair<std::string, std::pair<uint64_t, uint64_t>>> sorted(routines.begin(),
                                                                                  routines.end());
        std::sort(sorted.begin(), sorted.end(),
                  [](const auto& a, const auto& b) { return a.second.first > b.second.first; });
        std::printf("\nThe handler's instructions by routine, all modules:\n");
        // The first figure is the routine's share of the instructions of all listed routines over
        // all modules, the second the prefixed part of its own. With 2000 of 8000 instructions,
        // 500 of them prefixed, a routine shows 25.0 % and 25 %.
        for (int i = 0; i < profile && i < int(sorted.size()); ++i)
            std::printf(
                "  %5.1f %%  (%3.0f %% with 66h/67h)  %s\n",
                100.0 * double(sorted[size_t(i)].second.first) / double(handlerInstructions),
                100.0 * double(sorted[size_t(i)].second.second) /
                    double(std::max<uint64_t>(1, sorted[size_t(i)].second.first)),
                sorted[size_t(i)].first.c_str());
    }
    return met ? 0 : 2;
}
