// The launcher's whole run on the emulated PC, as one trace of DOS calls and
// port accesses in the order the launcher makes them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "launcher/launcher.h"
#include "player/player_data.h"
#include "tools/s3m/module_builder.h"
#include "support/process.h"
#include "support/trace_helpers.h"

using test::Lines;

namespace {

// Runs the launcher in a fresh folder of its own.
class LauncherRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test::makeTempDir("muzak-trace-");
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        machine = &test::freshMachine();
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(dir);
    }
    void writeModule() {
        s3m::ModuleBuilder module;
        module.channels.fill(0xFF);
        module.channels[0] = 0;  // left
        module.channels[1] = 8;  // right
        module.speed = 6;
        module.tempo = 125;
        s3m::Sample sample;
        sample.data.assign(256, 0x80);
        module.samples.push_back(sample);
        s3m::Pattern pattern;
        pattern.rows[0].push_back({0, s3m::noteByte(4, 0), 1, {}, {}, 0});
        module.patterns.push_back(pattern);
        module.orders = {0, 0xFF};
        module.write(dir / "muzak.pcx");
    }
    // The main flow's trace, with the display polls of the fade counted
    // and taken out.
    Lines mainTraceWithoutPolls(int& retraces) {
        Lines lines;
        bool inRetrace = false;
        retraces = 0;
        for (const auto& e : machine->trace()) {
            if (e.irq) continue;
            if (e.kind == host::TraceEvent::Kind::In && e.port == 0x3DA) {
                bool now = e.value & 0x08;
                if (now && !inRetrace) ++retraces;
                inRetrace = now;
                continue;
            }
            lines.push_back(host::formatEvent(e));
        }
        return lines;
    }
    std::filesystem::path dir, previous;
    host::Machine* machine = nullptr;
};

TEST_F(LauncherRun, WithoutTheModuleItEndsAtOnceAndLeavesTheCardAlone) {
    launcherMain();
    EXPECT_EQ(test::takeMainTrace(), (Lines{"dos 4a 1000 1000", "dos 3d muzak.pcx", "dos 4c 0"}));
    EXPECT_EQ(machine->dos().exitCode(), 0);
}

TEST_F(LauncherRun, PlaysTheModuleWhileTheChildRunsThenFadesRestoresAndExits) {
    writeModule();
    machine->pic().setMask(0xFE);  // lines the launcher must unmask at its end
    uint64_t interruptsBeforeChild = 0;
    bool childRan = false;
    machine->dos().setExecHandler([&](const char* name, const ExecParams& params) {
        EXPECT_STREQ(name, "main.pcx");
        EXPECT_EQ(params.environmentSegment, 0);
        EXPECT_EQ(params.commandTail.offset, 0x80);
        EXPECT_EQ(params.firstFcb.offset, 0x5C);
        EXPECT_EQ(params.secondFcb.offset, 0x6C);
        for (auto far : {params.commandTail, params.firstFcb, params.secondFcb})
            EXPECT_EQ(far.segment, host::pspSegmentValue);
        childRan = true;
        interruptsBeforeChild = machine->cpu().timerInterrupts();
        machine->timeline().runInterrupts(400);  // the child runs for half a second
    });
    machine->dos().setTimerHookListener(nullptr);

    launcherMain();

    EXPECT_TRUE(childRan);
    EXPECT_EQ(machine->dos().exitCode(), 0);
    EXPECT_EQ(playerData.masterVolume, 0);
    EXPECT_EQ(machine->pic().mask(), 0x00);
    EXPECT_EQ(interruptsBeforeChild, 0u);  // the timer was hooked just before

    int retraces = 0;
    Lines trace = mainTraceWithoutPolls(retraces);
    EXPECT_GE(retraces, 64);
    EXPECT_LE(retraces, 65);  // the first poll may find a retrace under way

    ASSERT_GE(trace.size(), 2u);
    EXPECT_EQ(trace[0], "dos 4a 1000 1000");
    EXPECT_EQ(trace[1], "dos 3d muzak.pcx");
    std::size_t init = test::find(trace, test::resetLines(), 2);
    EXPECT_EQ(init, 2u);
    std::size_t start = test::find(trace, test::resetLines(), init + 1);
    ASSERT_NE(start, std::string::npos);
    // Between the two resets: the load, nothing but module reads and card memory.
    for (std::size_t i = init + test::resetLines().size(); i < start; ++i)
        EXPECT_TRUE(trace[i].rfind("dos 42", 0) == 0 || trace[i].rfind("dos 3f", 0) == 0 ||
                    trace[i].rfind("out", 0) == 0)
            << trace[i];

    Lines started = test::concat(
        {test::resetLines(), test::selectVoiceLines(0), {"out8 323 0c", "out8 325 03"},
         test::selectVoiceLines(1), {"out8 323 0c", "out8 325 0c"},
         {"dos 35 8", "dos 25 8 1000:104", "out8 43 36", "out8 40 d3", "out8 40 05",
          "dos 4b00 main.pcx", "dos 25 8 f000:fea5", "out8 43 36", "out8 40 00", "out8 40 00"}});
    ASSERT_EQ(test::find(trace, started, start), start) << [&] {
        std::string all;
        for (std::size_t i = start; i < trace.size() && i < start + started.size() + 5; ++i)
            all += trace[i] + "\n";
        return all;
    }();

    // All 32 voices stopped in order, each with the control value it had,
    // stopped: the song leaves them stopped or looping forward, 8-bit.
    const std::map<unsigned, uint8_t> stoppedControl = {{0x00, 0x03}, {0x01, 0x03}, {0x03, 0x03},
                                                        {0x08, 0x0B}, {0x09, 0x0B}, {0x0B, 0x0B}};
    std::size_t at = start + started.size();
    for (uint8_t v = 0; v < 32; ++v) {
        ASSERT_LT(at + 11, trace.size());
        unsigned control = std::stoul(trace[at + 11].substr(8), nullptr, 16);
        ASSERT_TRUE(stoppedControl.count(control)) << "voice " << int(v) << " control " << control;
        Lines stop = test::stopVoiceLines(v, uint8_t(control), stoppedControl.at(control));
        ASSERT_EQ(test::find(trace, stop, at), at) << "voice " << int(v);
        at += stop.size();
    }
    ASSERT_EQ(trace.size(), at + 3);
    EXPECT_EQ(trace[at], "out8 21 00");
    EXPECT_EQ(trace[at + 1].rfind("dos 3e ", 0), 0u);
    EXPECT_EQ(trace[at + 2], "dos 4c 0");
}

// A machine without a colour adapter: the display status port reads a
// constant, with the retrace bit stuck at 1 (nothing answers the port) or
// at 0. Each of the fade's 64 waits gives up after a twentieth of a second.
class LauncherWithoutColourDisplay : public LauncherRun,
                                     public ::testing::WithParamInterface<uint8_t> {};

TEST_P(LauncherWithoutColourDisplay, RunsTheChildFadesInBoundedTimeAndExitsZero) {
    writeModule();
    machine->reset({.fixedDisplayStatus = GetParam()});
    machine->trace().setRecording(true);
    bool childRan = false;
    uint64_t fadeStart = 0;
    machine->dos().setExecHandler([&](const char*, const ExecParams&) {
        childRan = true;
        machine->timeline().runInterrupts(400);
        fadeStart = machine->timeline().frame();
    });
    machine->dos().setTimerHookListener(nullptr);

    launcherMain();

    EXPECT_TRUE(childRan);
    EXPECT_EQ(machine->dos().exitCode(), 0);
    EXPECT_EQ(playerData.masterVolume, 0);
    double fadeSeconds = double(machine->timeline().frame() - fadeStart) / machine->frameRate();
    EXPECT_GT(fadeSeconds, 64 / 20.0);
    EXPECT_LT(fadeSeconds, 64 / 20.0 * 1.1);
    int retraces = 0;
    Lines trace = mainTraceWithoutPolls(retraces);
    std::size_t restored = test::find(trace, {"dos 25 8 f000:fea5", "out8 43 36", "out8 40 00",
                                              "out8 40 00"});
    EXPECT_NE(restored, std::string::npos) << "the timer's vector and rate are given back";
    EXPECT_EQ(trace.back(), "dos 4c 0");
}

INSTANTIATE_TEST_SUITE_P(StuckStatus, LauncherWithoutColourDisplay, ::testing::Values(0xFF, 0x00),
                         [](const auto& info) { return info.param ? "RetraceBitSet" : "RetraceBitClear"; });

TEST_F(LauncherRun, WithoutAChildTheMusicStartsAndFadesOut) {
    writeModule();
    launcherMain();  // the real child launch: there is no main.pcx here
    int retraces = 0;
    Lines trace = mainTraceWithoutPolls(retraces);
    EXPECT_GE(retraces, 64);
    EXPECT_NE(std::find(trace.begin(), trace.end(), "dos 4b00 main.pcx"), trace.end());
    EXPECT_NE(std::find(trace.begin(), trace.end(), "dos 25 8 f000:fea5"), trace.end());
    EXPECT_EQ(trace.back(), "dos 4c 0");
    EXPECT_EQ(machine->dos().exitCode(), 0);
    EXPECT_EQ(playerData.masterVolume, 0);
}

}  // namespace
