// dos-bench: MUZAK.COM on a model of a 386SX-16 with a GF1 card. For each
// module, the program loads it, plays it while an idle child runs for the
// given time, fades out and exits; the table gives what its interrupt
// handler cost per timer interrupt, what it took from the child, the timer
// interrupts lost, and what the sample upload cost per byte. The crafted
// modules (the densest rows and songs) run a second time at the floor,
// where only the port accesses take time, which shows what no code around
// them could keep.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstddef>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include "crafted_modules.h"
#include "figures.h"
#include "launcher/layout.h"
#include "player/player_data.h"
#include "slow_pc.h"
#include "support/real_modules.h"

namespace fs = std::filesystem;

namespace {

// One run of the program. Workers take jobs by index, and the figures of a job go to the same
// index in the results. A crafted module makes two jobs in a row, the measured run and then the
// floor run.
struct Job {
    fs::path module;
    int crafted = -1;    // its index in craftedModules(), or -1
    bool floor = false;  // instructions free
};

}  // namespace

// Returns 0 when all goals are met, 2 when a goal is missed or a run had a problem, and 1 when the
// set-up or the CSV file fails. The listing and writing options return before a module is run.
int main(int argc, char** argv) {
    CLI::App app{"MUZAK.COM's interrupt handler, timed on a model of a 386SX-16"};
    fs::path program = fs::path(MUZAK_BIN_DIR) / "MUZAK.COM";
    fs::path map = fs::path(MUZAK_BIN_DIR).parent_path() / "dos" / "MUZAK.COM.map";
    fs::path craftedFolder = fs::path(MUZAK_BIN_DIR).parent_path() / "bench" / "crafted";
    std::vector<fs::path> modules;
    double seconds = 60;
    // hardware_concurrency may return 0 when the count is not known, and the clamp makes that 1.
    // With 4 threads the default is 2 jobs, with 32 it is 8.
    unsigned jobs = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 8u);
    int profile = 0;
    uint32_t profileMinPorts = 0;
    bool listModules = false, writeCrafted = false;
    std::string set = "all";
    fs::path csv;
    dosbench::CostModel cost;
    app.add_option("modules", modules, "S3M modules (default: the tests' real modules and the "
                                       "crafted ones)");
    app.add_option("--set", set, "without modules named: real, crafted or all")
        ->check(CLI::IsMember({"real", "crafted", "all"}))
        ->capture_default_str();
    app.add_option("--program", program, "the DOS program")->capture_default_str();
    app.add_option("--map", map, "its link map, for --profile")->capture_default_str();
    app.add_option("--seconds", seconds, "how long the child runs")->capture_default_str();
    app.add_option("--jobs", jobs, "modules run at once")->capture_default_str();
    app.add_option("--profile", profile,
                   "list the N routines that take most of the handler's instructions");
    app.add_option("--profile-min-ports", profileMinPorts,
                   "with --profile: only the interrupts with at least this many port accesses");
    app.add_option("--instruction-us", cost.instructionUs, "microseconds per instruction")
        ->capture_default_str();
    app.add_option("--port-us", cost.portAccessUs, "microseconds per port access")
        ->capture_default_str();
    app.add_flag("--list-modules", listModules, "print the real modules it would run, one a line");
    app.add_option("--crafted-folder", craftedFolder, "where the crafted modules are written")
        ->capture_default_str();
    app.add_flag("--write-crafted", writeCrafted,
                 "write the crafted modules and print each as its kind (row or dense) and path");
    app.add_option("--csv", csv,
                   "write every interrupt while the child runs: module, index, start (us), "
                   "instructions, port accesses, prefixed instructions, timer period (us)");
    // The macro returns from main by itself, for --help as well as for options it cannot parse.
    CLI11_PARSE(app, argc, argv);

    // The index in this list is what ties a job to its description. writeCraftedModules() gives
    // its paths in the same order, so paths[i] belongs to crafted[i].
    std::vector<dosbench::CraftedModule> crafted = dosbench::craftedModules();
    if (writeCrafted) {
        std::vector<fs::path> paths = dosbench::writeCraftedModules(craftedFolder);
        for (size_t i = 0; i < paths.size(); ++i)
            std::cout << (crafted[i].kind == dosbench::CraftedModule::Kind::Row ? "row " : "dense ")
                      << paths[i].string() << "\n";
        return 0;
    }
    std::vector<Job> work;
    // Modules named on the command line take the place of the whole set, so --set is read only in
    // the other branch.
    if (!modules.empty()) {
        for (const fs::path& m : modules) work.push_back({m});
    } else {
        if (set != "crafted")
            for (const fs::path& m : test::realModules()) work.push_back({m});
        if (listModules) {
            for (const Job& j : work) std::cout << j.module.string() << "\n";
            return 0;
        }
        // An empty list ends the program only if the real modules alone were asked for. With "all"
        // the crafted ones still run.
        if (set == "real" && work.empty()) {
            std::cerr << "dos-bench: no modules (the real modules could not be fetched)\n";
            return 1;
        }
        if (set != "real") {
            std::vector<fs::path> paths = dosbench::writeCraftedModules(craftedFolder);
            for (size_t i = 0; i < paths.size(); ++i) {
                // The measured job must come directly before its floor job: the loop that gathers
                // the figures adds the floor's result to the last crafted entry it made.
                work.push_back({paths[i], int(i)});
                work.push_back({paths[i], int(i), true});
            }
        }
    }
    if (!fs::exists(program)) {
        std::cerr << "dos-bench: " << program << " does not exist\n";
        return 1;
    }
    std::vector<std::pair<uint16_t, std::string>> symbols;
    if (profile > 0) symbols = dosbench::readMapSymbols(map);

    // Sized before the threads start and not resized while they run, so each worker can write its
    // own element without the lock.
    std::vector<dosbench::ModuleFigures> figures(work.size());
    // Stays empty without --csv, since the runs of every interrupt are needed for that file alone.
    std::vector<std::vector<dosbench::HandlerRun>> runs(csv.empty() ? 0 : work.size());
    std::map<std::string, std::pair<uint64_t, uint64_t>> routines;  // instructions, prefixed
    uint64_t handlerInstructions = 0;
    std::mutex lock;
    // The post-increment in the worker is atomic, so no two workers get the same job. A worker
    // ends when the index it draws is past the last job.
    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (size_t i; (i = next++) < work.size();) {
            const Job& job = work[i];
            dosbench::RunSetup setup;
            setup.program = program;
            setup.module = job.module;
            setup.childSeconds = seconds;
            setup.cost = cost;
            if (job.floor) setup.cost = dosbench::floorOf(cost);
            // The floor run repeats a module whose measured run is already profiled, so only the
            // measured one gets the symbols.
            if (!job.floor) setup.symbols = symbols;
            setup.profileMinPorts = profileMinPorts;
            // The place of the field in the program's data: where PlayerData begins plus the
            // field's offset in it. Taking it from the struct keeps it right when fields move.
            setup.subTickOffset = uint16_t(playerDataOffset + offsetof(PlayerData, subTick));
            setup.tickCounterOffset = uint16_t(playerDataOffset + offsetof(PlayerData, tickCounter));
            dosbench::ModuleFigures f;
            try {
                dosbench::RunReport report = dosbench::runProgram(setup);
                // Uses the job's own cost, not the one from the command line, so that a floor run
                // is also timed at the floor.
                f = dosbench::figuresOf(job.module.filename().string(), report, setup.cost);
                // The runs are moved out of the report, so this has to come after figuresOf() has
                // read them.
                if (!csv.empty()) runs[i] = std::move(report.childRuns);
                // Held to the end of the try block, because the routine sums and their total are
                // shared by the workers.
                std::lock_guard<std::mutex> guard(lock);
                for (const dosbench::RoutineCost& r : report.handlerRoutines) {
                    routines[r.name].first += r.instructions;
                    routines[r.name].second += r.prefixed;
                    handlerInstructions += r.instructions;
                }
            } catch (const std::exception& e) {
                // An exception that left the thread's function would end the whole bench. Here it
                // becomes a problem of this one module, which the goals print and count as not
                // met, while the other jobs go on.
                f.module = job.module.filename().string();
                f.problems.push_back(e.what());
            }
            figures[i] = f;
        }
    };
    std::vector<std::thread> threads;
    // With --jobs 0 one worker still runs; without any, all figures would stay at their defaults.
    for (unsigned j = 0; j < std::max(1u, jobs); ++j) threads.emplace_back(worker);
    for (std::thread& t : threads) t.join();

    std::vector<dosbench::ModuleFigures> given;
    std::vector<dosbench::CraftedFigures> craftedFigures;
    for (size_t i = 0; i < work.size(); ++i) {
        const Job& job = work[i];
        if (job.crafted < 0) {
            given.push_back(figures[i]);
        } else if (!job.floor) {
            craftedFigures.push_back({crafted[size_t(job.crafted)].what, figures[i]});
        } else {
            // The entry made by the job just before this one, the measured run of the same module.
            // The floor run gives it only its lost count and its problems, and gets no row of its
            // own.
            dosbench::ModuleFigures& measured = craftedFigures.back().figures;
            measured.floorLost = int64_t(figures[i].lost);
            for (const std::string& p : figures[i].problems)
                measured.problems.push_back("at the floor: " + p);
        }
    }

    if (!csv.empty()) {
        std::ofstream out(csv);
        out << "module,index,start_us,instructions,port_accesses,prefixed,period_us\n";
        for (size_t m = 0; m < runs.size(); ++m) {
            if (work[m].floor) continue;
            for (size_t i = 0; i < runs[m].size(); ++i) {
                const dosbench::HandlerRun& r = runs[m][i];
                out << figures[m].module << ',' << i << ',' << uint64_t(r.startUs) << ','
                    << r.instructions << ',' << r.portAccesses << ',' << r.prefixed << ','
                    << r.periodUs << '\n';
            }
        }
        // A file that could not be opened leaves the stream failed as well, so one test after the
        // writing covers both cases.
        if (!out) {
            std::cerr << "dos-bench: cannot write " << csv << "\n";
            return 1;
        }
    }

    std::printf(
        "MUZAK.COM on a 386SX-16 model: %.2f us per instruction, %.2f us per port access, "
        "IRQ0 latching one request; %g s of music per module\n",
        cost.instructionUs, cost.portAccessUs, seconds);
    bool met = true;
    if (!given.empty()) {
        std::cout << "\n";
        dosbench::printTable(std::cout, given);
        std::cout << "\nGoals, worst module:\n";
        met = dosbench::printGoals(std::cout, given, cost) && met;
    }
    if (!craftedFigures.empty()) {
        std::cout << "\nCrafted modules (at the floor: the same with only its port accesses taking time, "
                     "each its bus cycle and its own instruction):\n\n";
        dosbench::printCraftedTable(std::cout, craftedFigures);
        std::cout << "\nGoals, crafted modules:\n";
        // The call stands left of the && so that these goals are printed even when the ones before
        // were missed.
        met = dosbench::printCraftedGoals(std::cout, craftedFigures, cost) && met;
    }

    if (profile > 0 && handlerInstructions > 0) {
        // The map is ordered by name, so its entries are copied to a vector to be sorted by
        // instructions, most first.
        std::vector<std::pair<std::string, std::pair<uint64_t, uint64_t>>> sorted(routines.begin(),
                                                                                  routines.end());
        std::sort(sorted.begin(), sorted.end(),
                  [](const auto& a, const auto& b) { return a.second.first > b.second.first; });
        std::printf("\nThe handler's instructions by routine, all modules:\n");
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
