// The launcher's memory block on the emulated PC: DOS function 4Ah as
// MS-DOS carries it out, load-and-execute that needs memory for the child,
// and what the launcher leaves the child whatever the module's header claims.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "launcher/launcher.h"
#include "tools/s3m/module_builder.h"
#include "support/process.h"
#include "support/trace_helpers.h"

namespace {

constexpr uint16_t psp = host::pspSegmentValue;

// Each row from a fresh machine, whose DOS gives the launcher all of its
// memory, 0x8FFF paragraphs from the PSP at 0x1000 up to 0x9FFF. `first`
// sets the block's size beforehand (it fits); then the resize under test.
TEST(EmulatedDos, ResizeTakesWhatFitsAndAFailedGrowLeavesTheBlockAsLargeAsItCanBe) {
    struct Case {
        const char* name;
        std::optional<uint16_t> first;
        uint16_t segment, paragraphs;
        bool done;
        uint16_t bx;         // after a failure: the largest size
        uint16_t block;      // the launcher's block afterwards
        bool childRuns;      // load-and-execute then finds a 64 KB segment for the child
    };
    const Case cases[] = {
        {"ShrinkTo64K", {}, psp, 0x1000, true, 0, 0x1000, true},
        {"GrowThatFits", 0x1000, psp, 0x2000, true, 0, 0x2000, true},
        {"GrowToTheLargest", 0x1000, psp, 0x8FFF, true, 0, 0x8FFF, false},
        {"GrowOneParagraphTooFar", 0x1000, psp, 0x9000, false, 0x8FFF, 0x8FFF, false},
        {"GrowToFFFF", 0x1000, psp, 0xFFFF, false, 0x8FFF, 0x8FFF, false},
        {"ShrinkAfterAFailedGrow", 0x8FFF, psp, 0x1000, true, 0, 0x1000, true},
        // The child's block lies behind the arena header that follows the
        // launcher's: 0x7FFE paragraphs leave it 0x1000 up to 0x9FFF.
        {"LeavesTheChildJust64K", {}, psp, 0x7FFE, true, 0, 0x7FFE, true},
        {"LeavesTheChildOneParagraphLess", {}, psp, 0x7FFF, true, 0, 0x7FFF, false},
        {"AnotherBlock", 0x1000, 0x2000, 0x100, false, 0, 0x1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::Machine& machine = test::freshMachine();
        if (c.first) ASSERT_TRUE(dosResizeBlock(psp, *c.first));
        host::Dos::BlockResize r = machine.dos().resizeBlock(c.segment, c.paragraphs);
        EXPECT_EQ(r.done, c.done);
        if (!r.done) EXPECT_EQ(r.largest, c.bx);
        EXPECT_EQ(machine.dos().blockParagraphs(), c.block);
        bool ran = false;
        machine.dos().setExecHandler([&](const char*, const ExecParams&) { ran = true; });
        ExecParams params{};
        dosExec("main.pcx", &params);
        EXPECT_EQ(ran, c.childRuns);
    }
}

// A module whose header points past the memory there is, run by the
// launcher: the child runs with the launcher's command line and has the
// memory that a module played from a 64 KB block leaves it.
struct Header {
    const char* name;
    std::function<void(s3m::ModuleBuilder&)> point;
    test::Lines resizes;
};

void PrintTo(const Header& h, std::ostream* out) { *out << h.name; }

class LauncherWithHeader : public ::testing::TestWithParam<Header> {
protected:
    void SetUp() override {
        dir = test::makeTempDir("muzak-memory-");
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir, previous;
};

TEST_P(LauncherWithHeader, TheChildRunsWithItsCommandLineAndTheMemoryOfA64KBlock) {
    s3m::ModuleBuilder m;
    s3m::Sample sample;
    sample.data.assign(40, 0x90);
    m.samples.push_back(sample);
    m.patterns.resize(2);
    m.patterns[0].rows[0].push_back({0, s3m::noteByte(4, 0), 1, {}, {}, 0});
    m.orders = {0, 1};
    GetParam().point(m);
    m.write(dir / "muzak.pcx");

    host::Machine& machine = test::freshMachine();
    machine.reset({.arguments = {"a.txt", "b"}});
    machine.trace().setRecording(true);
    bool ran = false;
    std::string tail;
    uint16_t childParagraphs = 0;
    machine.dos().setExecHandler([&](const char*, const ExecParams& params) {
        ran = true;
        const uint8_t* t = host::conventional(params.commandTail.segment, params.commandTail.offset);
        tail.assign(reinterpret_cast<const char*>(t + 1), t[0]);
        childParagraphs = machine.dos().childParagraphs();
    });
    machine.dos().setTimerHookListener(nullptr);

    launcherMain();

    EXPECT_TRUE(ran);
    EXPECT_EQ(tail, " a.txt b");
    // Above the launcher's 64 KB and the arena header behind it, up to 0x9FFF.
    EXPECT_EQ(childParagraphs, 0x9FFF - (psp + 0x1000) - 1);
    test::Lines resizes;
    for (const auto& line : test::takeMainTrace())
        if (line.rfind("dos 4a ", 0) == 0) resizes.push_back(line);
    EXPECT_EQ(resizes, GetParam().resizes);
    EXPECT_EQ(machine.dos().exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Modules, LauncherWithHeader,
    ::testing::Values(
        Header{"ThatFits", [](s3m::ModuleBuilder&) {}, {"dos 4a 1000 1000"}},
        // The pattern block these claim would reach the top of conventional
        // memory: the grow fails, and the block goes back to 64 KB.
        Header{"SamplesAt960K", [](s3m::ModuleBuilder& m) { m.samplePointerOverrides = {0xF000}; },
               {"dos 4a 1000 1000", "dos 4a 1000 9000", "dos 4a 1000 1000"}},
        // With the sample stored before the patterns, the highest pattern
        // ends the pattern block.
        Header{"LastPatternAtFFFF",
               [](s3m::ModuleBuilder& m) {
                   m.samplePointerOverrides = {1};
                   m.patternPointerOverrides = {std::nullopt, 0xFFFF};
               },
               {"dos 4a 1000 1000", "dos 4a 1000 9000", "dos 4a 1000 1000"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
