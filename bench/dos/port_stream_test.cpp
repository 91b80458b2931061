// MUZAK.COM's interrupt handler makes, run by run, the very port accesses
// that the system's C++ makes on the emulated PC for the same module: each
// access, its order, width, port and value, and the song's and channels'
// state that each interrupt leaves in PlayerData; only a row's first tick,
// whose voice pass MUZAK.COM spreads over the interrupts after it, is held
// as the stream of those interrupts together and the state they leave, and
// the interrupt before the pre-row step, in which MUZAK.COM reads the row,
// leaves a state of its own. The
// DOS build's handler is the same C++ compiled for real mode, with
// hand-written assembly where the compiler falls short; this holds the two
// to each other. The emulated PC plays first; on the slow PC the handler's
// card reads (a voice's volume, its control) then answer what they answered
// there, so that both handlers see the same card whatever time they took.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "crafted_modules.h"
#include "launcher/layout.h"
#include "player/player_data.h"
#include "platform/host/playback.h"
#include "slow_pc.h"
#include "support/real_modules.h"
#include "tools/s3m/module_builder.h"

namespace fs = std::filesystem;

namespace {

using Run = std::vector<dosbench::PortAccess>;

constexpr uint16_t picCommandPort = 0x20;
constexpr uint8_t endOfInterrupt = 0x20;

std::string text(const dosbench::PortAccess& a) {
    char line[48];
    std::snprintf(line, sizeof line, "%s%d %x %0*x", a.out ? "out" : "in", a.width, a.port,
                  a.width / 4, a.value);
    return line;
}

// The song state and ChannelState: PlayerData from rowsPlayed on.
constexpr size_t stateFirst = offsetof(PlayerData, rowsPlayed);
constexpr size_t stateBytes = sizeof(PlayerData) - stateFirst;
using State = std::vector<uint8_t>;

struct Machine {
    std::vector<Run> runs;
    std::vector<State> states;  // as each run ends its interrupt
};

// A byte of PlayerData written before a run of the handler, on both
// machines, as the main flow writes the master volume in the fade.
struct Poke {
    size_t beforeRun;
    size_t offset;  // in PlayerData
    uint8_t value;
};

Machine dosRuns(const fs::path& module, double seconds, const std::vector<Run>& host,
                const std::vector<Poke>& pokes) {
    dosbench::RunSetup setup;
    for (const Poke& p : pokes)
        setup.pokes.push_back({p.beforeRun, uint16_t(playerDataOffset + p.offset), p.value});
    setup.program = fs::path(MUZAK_BIN_DIR) / "MUZAK.COM";
    setup.module = module;
    setup.childSeconds = seconds;
    setup.recordHandlerAccesses = true;
    setup.handlerReads = &host;
    setup.stateOffset = uint16_t(playerDataOffset + stateFirst);
    setup.stateBytes = uint16_t(stateBytes);
    dosbench::RunReport report = dosbench::runProgram(setup);
    EXPECT_TRUE(report.problems.empty()) << report.problems.front();
    return {std::move(report.handlerAccesses), std::move(report.handlerStates)};
}

// The handler's accesses on the emulated PC, split into runs at each end of
// interrupt, its last access.
Machine hostRuns(const fs::path& module, double seconds, const std::vector<Poke>& pokes) {
    Machine m;
    m.runs.resize(1);
    host::Playback song({.trace = [&](const host::TraceEvent& e) {
        if (!e.irq || e.kind == host::TraceEvent::Kind::Dos) return;
        bool out = e.kind == host::TraceEvent::Kind::Out;
        m.runs.back().push_back({out, e.width, e.port, e.value});
        if (out && e.port == picCommandPort && e.value == endOfInterrupt) {
            m.runs.emplace_back();
            uint8_t* data = reinterpret_cast<uint8_t*>(&playerData);
            m.states.emplace_back(data + stateFirst, data + stateFirst + stateBytes);
            for (const Poke& p : pokes)
                if (p.beforeRun == m.states.size()) data[p.offset] = p.value;
        }
    }});
    std::string error;
    EXPECT_TRUE(song.load(module, &error)) << error;
    song.start();
    // The slow PC's child runs as long: a few more interrupts than it takes.
    uint64_t frames = uint64_t((seconds + 1) * song.frameRate());
    while (song.frames() < frames && !song.songEnded()) song.advance(4096, nullptr);
    m.runs.pop_back();
    return m;
}

// Where two states differ first, as a PlayerData offset, or -1.
long firstDifference(const State& a, const State& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) return long(stateFirst + i);
    return a.size() == b.size() ? -1 : long(stateFirst + std::min(a.size(), b.size()));
}

// The interrupts of a row's first tick on the 386: the tick's own, which
// finds subTick 0 with tickCounter 1, and the thirteen after it that would
// only count down, up to the two before the next pre-row step (eight pieces
// at most end long before). MUZAK.COM
// makes the tick's voice pass in pieces over them (sequencer/tick_handler.cpp),
// so it ends its interrupts elsewhere among the same accesses: the stream
// of the window is what must be the same, and the state as the window ends.
constexpr size_t windowRuns = 14;

struct Clock {
    uint8_t subTick, tickCounter;
};
Clock clockOf(const State& state) {
    return {state[offsetof(PlayerData, subTick) - stateFirst],
            state[offsetof(PlayerData, tickCounter) - stateFirst]};
}
bool opensWindow(const Clock& before) { return before.subTick == 0 && before.tickCounter == 1; }
// MUZAK.COM reads a row in the interrupt before the pre-row step, which
// makes its ramps: the state between the two is its own.
bool readsRowAhead(const Clock& before) { return before.subTick == 2 && before.tickCounter == 1; }

// The accesses of runs [first, last), each of which ends its interrupt
// with its last access and no other, as one stream without those ends.
Run streamOf(const std::vector<Run>& runs, size_t first, size_t last, const std::string& what) {
    Run stream;
    for (size_t run = first; run < last; ++run) {
        const Run& r = runs[run];
        EXPECT_TRUE(!r.empty() && dosbench::isEndOfInterrupt(r.back()))
            << what << ": interrupt " << run << " does not end with the end of interrupt";
        for (size_t i = 0; i + 1 < r.size(); ++i) {
            EXPECT_FALSE(dosbench::isEndOfInterrupt(r[i]))
                << what << ": interrupt " << run << " ends its interrupt at access " << i;
            stream.push_back(r[i]);
        }
    }
    return stream;
}

void expectSameAccesses(const Run& dos, const Run& host, const std::string& where) {
    for (size_t i = 0; i < std::max(dos.size(), host.size()); ++i) {
        std::string dosText = i < dos.size() ? text(dos[i]) : "(none)";
        std::string hostText = i < host.size() ? text(host[i]) : "(none)";
        ASSERT_EQ(dosText, hostText) << where << ", access " << i << " of " << host.size();
    }
}

void expectSameRuns(const fs::path& module, double seconds, const std::vector<Poke>& pokes = {}) {
    Machine hostMachine = hostRuns(module, seconds, pokes);
    Machine dosMachine = dosRuns(module, seconds, hostMachine.runs, pokes);
    const std::vector<Run>& host = hostMachine.runs;
    const std::vector<Run>& dos = dosMachine.runs;
    ASSERT_GT(dos.size(), seconds * 100) << "the handler ran too seldom";
    ASSERT_GE(host.size(), dos.size());
    ASSERT_EQ(dosMachine.states.size(), dos.size());
    std::string name = module.filename().string();
    // The image's clock: the first interrupt reads the first row.
    Clock before = {1, 1};
    size_t windows = 0;
    for (size_t run = 0; run < dos.size();) {
        size_t last = opensWindow(before) ? run + windowRuns : run + 1;
        if (last > dos.size()) break;  // a window the record cuts short
        std::string where = name + ": interrupt " + std::to_string(run);
        if (last == run + 1) {
            ASSERT_NO_FATAL_FAILURE(expectSameAccesses(dos[run], host[run], where));
        } else {
            ++windows;
            ASSERT_NO_FATAL_FAILURE(expectSameAccesses(streamOf(dos, run, last, name),
                                                       streamOf(host, run, last, name),
                                                       where + " (a row's first tick)"));
        }
        if (!readsRowAhead(before))
            ASSERT_EQ(firstDifference(dosMachine.states[last - 1], hostMachine.states[last - 1]), -1)
                << name << ": PlayerData after interrupt " << last - 1;
        before = clockOf(hostMachine.states[last - 1]);
        run = last;
    }
    EXPECT_GT(windows, 0u) << name << ": no row's first tick";
}

// Every command the player acts on and the memory of those that remember,
// on notes of a looped and an unlooped sample, with note cuts, instruments
// without notes, volumes above 64, an unplayed channel with entries, a
// command number past Z, a tempo change, a break into a row and a jump.
s3m::ModuleBuilder everyCommand() {
    s3m::ModuleBuilder m;
    m.speed = 4;
    for (int c = 0; c < 10; ++c) m.channels[size_t(c)] = uint8_t(c % 2 ? 8 + c / 2 : c / 2);
    m.channels[9] = 0xFF;
    s3m::Sample looped, once;
    for (int i = 0; i < 3000; ++i) {
        looped.data.push_back(uint8_t(128 + (i * 5 % 64) - 32));
        once.data.push_back(uint8_t(128 + (i * 3 % 80) - 40));
    }
    looped.loopBegin = 1000;
    looped.loopEnd = 3000;
    once.volume = 50;
    once.c2spd = 22050;
    m.samples = {looped, once};
    struct Step {
        Command command;
        uint8_t info;
    };
    const Step steps[] = {
        {commandVolumeSlide, 0x30}, {commandVolumeSlide, 0x00}, {commandVolumeSlide, 0x05},
        {commandVolumeSlide, 0x2F}, {commandVolumeSlide, 0xF3}, {commandVolumeSlide, 0xFF},
        {commandVolumeSlide, 0x12}, {commandPortamentoDown, 0x08}, {commandPortamentoDown, 0x00},
        {commandPortamentoDown, 0xE3}, {commandPortamentoUp, 0xF2}, {commandPortamentoUp, 0xE7},
        {commandPortamentoUp, 0x20},
        {commandVibrato, 0x48}, {commandVibrato, 0x00}, {commandVibrato, 0xF2},
        {commandArpeggio, 0x47}, {commandArpeggio, 0x00}, {commandArpeggio, 0xC0},
        {commandSampleOffset, 0x04}, {commandTonePortamento, 0x10}, {commandRetrigger, 0x00},
        {commandTremolo, 0x22}, {commandSpeed, 0x03}, {Command(30), 0x11}};
    m.patterns.resize(2);
    for (int p = 0; p < 2; ++p) {
        auto& rows = m.patterns[size_t(p)].rows;
        for (int row = 0; row < 64; ++row)
            for (int c = 0; c < 10; ++c) {
                int k = row * 10 + c + p * 7;
                if (k % 3 == 2) continue;
                s3m::Entry e{.channel = uint8_t(c)};
                if (k % 4 != 3) {
                    e.note = k % 17 == 5 ? s3m::noteCut : s3m::noteByte(2 + k % 5, k % 12);
                    e.instrument = uint8_t(k % 7 == 0 ? 0 : 1 + k % 2);
                } else if (k % 8 == 7) {
                    e.note = s3m::noNote;
                    e.instrument = 2;
                }
                if (k % 5 == 1) e.volume = uint8_t(k % 70);
                if (k % 2 == 0) {
                    const Step& s = steps[size_t(k / 2) % std::size(steps)];
                    e.command = s.command;
                    e.info = s.info;
                }
                rows[size_t(row)].push_back(e);
            }
    }
    m.patterns[0].rows[20].push_back({.channel = 0, .command = commandSpeed, .info = 0x96});
    m.patterns[0].rows[40].push_back({.channel = 2, .command = commandPatternBreak, .info = 5});
    m.patterns[1].rows[50].push_back({.channel = 4, .command = commandPositionJump, .info = 0});
    m.patterns[1].rows[30].push_back({.channel = 6, .command = commandSpeed, .info = 0x7D});
    m.orders = {0, 1, 0xFE, 1};
    return m;
}

// Anything a pattern may hold, chosen at random: notes and note bytes past
// the table, instrument numbers past the samples and past 100, volumes past
// 64, every command number with any info, unplayed channels with entries;
// some patterns raw bytes, rows of more than 32 entries and data that runs
// to the end of the pattern block among them.
s3m::ModuleBuilder randomModule(uint32_t seed) {
    std::mt19937 random(seed);
    auto below = [&](uint32_t n) { return uint32_t(random() % n); };
    s3m::ModuleBuilder m;
    m.speed = uint8_t(1 + below(8));
    m.tempo = uint8_t(100 + below(120));
    for (int c = 0; c < 32; ++c)
        m.channels[size_t(c)] = below(4) == 0 ? 0xFF : uint8_t(below(16));
    for (int i = 0; i < 4; ++i) {
        s3m::Sample sample;
        size_t length = 500 + below(3000);
        for (size_t j = 0; j < length; ++j) sample.data.push_back(uint8_t(random()));
        if (below(2)) {
            sample.loopBegin = below(uint32_t(length / 2));
            sample.loopEnd = uint32_t(length);
        }
        sample.volume = uint8_t(below(80));
        sample.c2spd = below(4) == 0 ? uint32_t(random()) : 4000 + below(40000);
        m.samples.push_back(sample);
    }
    m.patterns.resize(4);
    for (s3m::Pattern& pattern : m.patterns) {
        if (below(4) == 0) {
            std::vector<uint8_t> raw(2 + below(600));
            for (uint8_t& b : raw) b = uint8_t(random());
            raw[0] = uint8_t(raw.size());
            raw[1] = uint8_t(raw.size() >> 8);
            pattern.raw = raw;
            continue;
        }
        for (auto& row : pattern.rows)
            for (int c = 0; c < 32; ++c) {
                if (below(3) != 0) continue;
                s3m::Entry e{.channel = uint8_t(c)};
                if (below(2)) {
                    uint32_t kind = below(10);
                    e.note = kind == 0 ? s3m::noteCut : kind == 1 ? uint8_t(random()) : s3m::noteByte(int(below(8)), int(below(12)));
                    e.instrument = uint8_t(below(3) == 0 ? random() : below(6));
                }
                if (below(3) == 0) e.volume = uint8_t(below(4) == 0 ? random() : below(65));
                if (below(2)) {
                    e.command = uint8_t(below(32));
                    e.info = uint8_t(below(3) == 0 ? 0 : random());
                }
                row.push_back(e);
            }
    }
    for (int i = 0; i < 6; ++i) m.orders.push_back(uint8_t(below(6) == 0 ? 0xFE : below(5)));
    m.orders.push_back(0xFF);
    return m;
}

// The program's own port accesses from its start until its child runs (the
// loader's upload among them), on the slow PC and on the emulated PC.
std::vector<dosbench::PortAccess> dosStartAccesses(const fs::path& module) {
    dosbench::RunSetup setup;
    setup.program = fs::path(MUZAK_BIN_DIR) / "MUZAK.COM";
    setup.module = module;
    setup.childSeconds = 0.1;
    setup.recordStartAccesses = true;
    dosbench::RunReport report = dosbench::runProgram(setup);
    EXPECT_TRUE(report.problems.empty()) << report.problems.front();
    return std::move(report.startAccesses);
}

std::vector<dosbench::PortAccess> hostStartAccesses(const fs::path& module) {
    std::vector<dosbench::PortAccess> accesses;
    host::Playback song({.trace = [&](const host::TraceEvent& e) {
        if (e.irq || e.kind == host::TraceEvent::Kind::Dos) return;
        accesses.push_back({e.kind == host::TraceEvent::Kind::Out, e.width, e.port, e.value});
    }});
    std::string error;
    EXPECT_TRUE(song.load(module, &error)) << error;
    song.start();
    return accesses;
}

class PortStream : public ::testing::Test {
protected:
    fs::path folder_ = fs::path(::testing::TempDir()) / "port_stream";
};

TEST_F(PortStream, EveryCommandModuleAsOnTheEmulatedPc) {
    fs::create_directories(folder_);
    fs::path module = folder_ / "commands.s3m";
    everyCommand().write(module);
    expectSameRuns(module, 20);
}

// The upload goes in rounds of eight bytes and the bytes left, in runs
// that end at each 64 KB of card memory: samples of 7 bytes (no round),
// 40,001 and 30,003 (a run ends inside the last one).
TEST_F(PortStream, UploadAndStartAsOnTheEmulatedPc) {
    fs::create_directories(folder_);
    s3m::ModuleBuilder m;
    for (size_t length : {7, 40001, 30003}) {
        s3m::Sample sample;
        for (size_t i = 0; i < length; ++i) sample.data.push_back(uint8_t(i * 37 + length));
        m.samples.push_back(sample);
    }
    m.patterns.resize(1);
    m.patterns[0].rows[0].push_back({.channel = 0, .note = s3m::noteByte(4, 0), .instrument = 1});
    m.orders = {0};
    fs::path module = folder_ / "upload.s3m";
    m.write(module);
    std::vector<dosbench::PortAccess> host = hostStartAccesses(module);
    std::vector<dosbench::PortAccess> dos = dosStartAccesses(module);
    ASSERT_GT(host.size(), 5u * 70011);
    expectSameAccesses(dos, host, "the program's start");
}

// The fade lowers the master volume whenever the display's retrace comes:
// between the interrupt in which MUZAK.COM reads a row and the pre-row step
// too, where the row's levels must be those of the lower master volume, as
// on the emulated PC, which reads the row in the pre-row step.
TEST_F(PortStream, MasterVolumeLoweredAfterARowsReadAsOnTheEmulatedPc) {
    fs::create_directories(folder_);
    fs::path module = folder_ / "commands.s3m";
    everyCommand().write(module);
    Machine plain = hostRuns(module, 3, {});
    std::vector<size_t> preRowSteps;  // runs that find a row read ahead
    for (size_t run = 2; run < plain.states.size(); ++run) {
        Clock before = clockOf(plain.states[run - 1]), earlier = clockOf(plain.states[run - 2]);
        if (before.subTick == 1 && before.tickCounter == 1 && earlier.subTick == 2) preRowSteps.push_back(run);
    }
    ASSERT_GT(preRowSteps.size(), 20u);
    size_t master = offsetof(PlayerData, masterVolume);
    expectSameRuns(module, 3, {{preRowSteps[5], master, 63}, {preRowSteps[12], master, 40},
                               {preRowSteps[19], master, 64}});
}

TEST_F(PortStream, RandomModulesAsOnTheEmulatedPc) {
    fs::create_directories(folder_);
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        fs::path module = folder_ / ("random" + std::to_string(seed) + ".s3m");
        randomModule(seed).write(module);
        expectSameRuns(module, 3);
    }
}

TEST_F(PortStream, CraftedModulesAsOnTheEmulatedPc) {
    for (const fs::path& module : dosbench::writeCraftedModules(folder_)) expectSameRuns(module, 4);
}

TEST_F(PortStream, RealModulesAsOnTheEmulatedPc) {
    std::vector<fs::path> modules = test::realModules();
    if (modules.empty()) GTEST_SKIP() << "the Debian packages could not be fetched";
    for (const fs::path& module : modules) expectSameRuns(module, 30);
}

}  // namespace
