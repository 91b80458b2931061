// The slow PC counts what a hand-counted program does: instructions,
// prefixes and port accesses per interrupt, the upload's cost per byte, and
// with a handler longer than the timer period, the requests the interrupt
// controller loses while one waits.
#include <gtest/gtest.h>

#include <cmath>

#include "figures.h"
#include "slow_pc.h"

namespace {

constexpr double pitHz = 1193182;
constexpr double childSeconds = 2;

dosbench::RunReport run(const char* program) {
    dosbench::RunSetup setup;
    setup.program = std::filesystem::path(DOS_BENCH_FIXTURES) / program;
    setup.module = "/dev/null";
    setup.childSeconds = childSeconds;
    return dosbench::runProgram(setup);
}

void expectCleanExit(const dosbench::RunReport& r) {
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.problems.empty()) << r.problems.front();
    ASSERT_EQ(r.dosCalls.size(), 4u);
    EXPECT_EQ(r.dosCalls[0], "4a 1000 1000");
    EXPECT_EQ(r.dosCalls[1].substr(0, 10), "25 8 1000:");
    EXPECT_EQ(r.dosCalls[2], "4b00 main.pcx");
    EXPECT_EQ(r.dosCalls[3], "4c 0");
}

TEST(SlowPc, CountsEachInterruptsInstructionsPrefixesAndPortsAndTheUpload) {
    dosbench::RunReport r = run("CHECK.COM");
    expectCleanExit(r);
    const double periodUs = 11932 / pitHz * 1e6;
    // The timer starts a few instructions before the child: one period
    // less a little fits in the child's first period.
    double periods = childSeconds * 1e6 / periodUs;
    EXPECT_NEAR(double(r.childRuns.size()), periods, 1.0);
    EXPECT_EQ(r.timerPeriods, r.childRuns.size());
    EXPECT_EQ(r.lost, 0u);
    for (const dosbench::HandlerRun& h : r.childRuns) {
        ASSERT_EQ(h.instructions, 5u);
        ASSERT_EQ(h.prefixed, 2u);
        ASSERT_EQ(h.portAccesses, 1u);
        ASSERT_NEAR(h.periodUs, periodUs, 1e-6);
    }
    dosbench::ModuleFigures f = dosbench::figuresOf("check", r, {});
    EXPECT_NEAR(f.cpuShare, double(r.childRuns.size()) * (5 * 0.25 + 1) / (childSeconds * 1e6),
                1e-9);
    EXPECT_EQ(f.quietInterrupts, r.childRuns.size());
    EXPECT_EQ(f.quietInstructionsMax, 5u);

    // out, loop: two instructions and one port access a byte.
    EXPECT_EQ(r.upload.bytes, 100u);
    EXPECT_DOUBLE_EQ(f.uploadInstructionsPerByte, 2.0);
    EXPECT_DOUBLE_EQ(f.uploadPortsPerByte, 1.0);
}

// Each heavy run takes 2.5 periods: the request of the period that ends
// during a run waits and starts the next run as soon as this one returns;
// the others are lost. So the heavy runs go back to back, and of the
// periods that end while they run, all but the 700 that start a run are
// lost.
TEST(SlowPc, ALongHandlerRunsBackToBackAndLosesTheRequestsThatFindOneWaiting) {
    dosbench::RunReport r = run("CHECKLNG.COM");
    expectCleanExit(r);
    const double periodUs = 1193 / pitHz * 1e6;
    const int heavyRuns = 700;
    const double heavyUs = 10000 * 0.25 + 1;
    ASSERT_GT(r.childRuns.size(), size_t(heavyRuns));
    for (int i = 0; i < heavyRuns; ++i) {
        ASSERT_EQ(r.childRuns[size_t(i)].instructions, 10000u) << i;
        ASSERT_EQ(r.childRuns[size_t(i)].portAccesses, 1u);
        if (i > 0)
            ASSERT_NEAR(r.childRuns[size_t(i)].startUs - r.childRuns[size_t(i - 1)].startUs,
                        heavyUs, 1e-6);
    }
    EXPECT_EQ(r.childRuns[heavyRuns].instructions, 12u);
    EXPECT_NEAR(double(r.lost), heavyRuns * (heavyUs / periodUs - 1), 1.0);
    EXPECT_NEAR(double(r.timerPeriods), childSeconds * 1e6 / periodUs, 1.0);
    EXPECT_NEAR(double(r.lost), double(r.timerPeriods - r.childRuns.size()), 1.0);

    dosbench::ModuleFigures f = dosbench::figuresOf("check", r, {});
    EXPECT_NEAR(f.heaviestUs / f.heaviestPeriodUs, heavyUs / periodUs, 1e-9);
    double busyUs = heavyRuns * heavyUs + double(r.childRuns.size() - heavyRuns) * (12 * 0.25 + 1);
    EXPECT_NEAR(f.cpuShare, busyUs / (childSeconds * 1e6), 1e-3);
}

}  // namespace
