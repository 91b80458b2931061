// muzak-play's keys: the bytes a terminal sends decoded into keys and
// commands, and the player on a pseudo-terminal of its own, typed at as a
// person would: pause, mute and solo heard on SDL's disk driver against
// muzak-render's files, the status line fitted to the terminal, and the
// terminal left as it was found on every way out.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <fstream>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/playback.h"
#include "support/play_fixture.h"
#include "support/busy_machine.h"
#include "support/pty_process.h"
#include "tools/play/commands.h"
#include "tools/play/controls.h"
#include "tools/play/key_decoder.h"

namespace fs = std::filesystem;
using play::Action;
using play::Key;
using play::KeyName;

namespace {

// --- Decoding -----------------------------------------------------------

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::vector<Key> keys;  // with a pause after the bytes, as a person leaves one
};

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, BytesBecomeKeys) {
    play::KeyDecoder decoder;
    std::vector<Key> keys;
    for (char c : GetParam().bytes)
        if (auto key = decoder.feed(uint8_t(c))) keys.push_back(*key);
    if (decoder.pending())
        if (auto key = decoder.expire()) keys.push_back(*key);
    EXPECT_FALSE(decoder.pending());
    ASSERT_EQ(keys.size(), GetParam().keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(int(keys[i].name), int(GetParam().keys[i].name)) << i;
        EXPECT_EQ(keys[i].character, GetParam().keys[i].character) << i;
    }
}

const Key up{KeyName::up}, down{KeyName::down}, left{KeyName::left}, right{KeyName::right}, home{KeyName::home},
    pageUp{KeyName::pageUp}, pageDown{KeyName::pageDown}, escape{KeyName::escape}, unknown{KeyName::unknown};
Key ch(char c) { return {KeyName::character, c}; }

INSTANTIATE_TEST_SUITE_P(
    Sequences, Decode,
    ::testing::Values(
        DecodeCase{"PlainCharacters", "q 1", {ch('q'), ch(' '), ch('1')}},
        DecodeCase{"CursorKeysInNormalMode", "\x1b[A\x1b[B\x1b[C\x1b[D", {up, down, right, left}},
        DecodeCase{"CursorKeysInApplicationMode", "\x1bOA\x1bOB\x1bOC\x1bOD", {up, down, right, left}},
        DecodeCase{"HomeInEachForm", "\x1b[H\x1bOH\x1b[1~\x1b[7~", {home, home, home, home}},
        DecodeCase{"PageKeys", "\x1b[5~\x1b[6~", {pageUp, pageDown}},
        DecodeCase{"ModifiedKeyIsTheKey", "\x1b[1;5A\x1b[5;2~", {up, pageUp}},
        DecodeCase{"EscAloneAfterAWait", "\x1b", {escape}},
        DecodeCase{"EscThenASequence", "\x1b\x1b[C", {escape, right}},
        DecodeCase{"EscThenAKeyIsAltNotEsc", "\x1bq", {unknown}},
        DecodeCase{"UnknownSequenceThenAKey", "\x1b[2~q\x1b[99~ ", {unknown, ch('q'), unknown, ch(' ')}},
        DecodeCase{"SequenceCutOffByAWait", "\x1b[1", {unknown}},
        DecodeCase{"RunawayParameterStaysBounded", "\x1b[" + std::string(400, '9') + "~h", {unknown, ch('h')}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Commands -------------------------------------------------------------

struct ControlCase {
    const char* name;
    std::vector<Key> keys;
    std::vector<Action> actions;
    std::string prompt;  // left after the keys
};

class Controls : public ::testing::TestWithParam<ControlCase> {};

TEST_P(Controls, KeysBecomeActions) {
    play::Controls controls;
    std::vector<Action> actions;
    for (const Key& key : GetParam().keys)
        if (auto c = controls.press(key)) actions.push_back(*c);
    EXPECT_EQ(actions, GetParam().actions);
    EXPECT_EQ(controls.prompt(), GetParam().prompt);
}

Action toggle(int c) { return {Action::toggleChannel, c}; }
Action solo(int c) { return {Action::soloChannel, c}; }

INSTANTIATE_TEST_SUITE_P(
    Keys, Controls,
    ::testing::Values(
        ControlCase{"OneKeyEach",
                    {ch(' '), ch('q'), escape, left, right, up, pageUp, down, pageDown, home, ch('u'), ch('+'),
                     ch('-'), ch('h'), ch('?'), ch('n'), ch('p'), ch('j'), ch('k'), ch('l'), ch('m'), ch('r'),
                     ch('i')},
                    {{Action::pause}, {Action::quit}, {Action::quit}, {Action::previousOrder},
                     {Action::nextOrder}, {Action::back}, {Action::back}, {Action::forward},
                     {Action::forward}, {Action::songStart}, {Action::hearAll}, {Action::gainUp},
                     {Action::gainDown}, {Action::help}, {Action::help}, {Action::nextFile},
                     {Action::previousFile}, {Action::backSecond}, {Action::forwardSecond}, {Action::loop},
                     {Action::meters}, {Action::rows}, {Action::info}},
                    ""},
        ControlCase{"DigitsAreChannelsOneToTen", {ch('1'), ch('9'), ch('0')}, {toggle(1), toggle(9), toggle(10)}, ""},
        ControlCase{"TwoDigitsAfterC", {ch('c'), ch('1'), ch('2'), ch('c'), ch('3'), ch('2'), ch('c'), ch('0'), ch('1')},
                    {toggle(12), toggle(32), toggle(1)}, ""},
        ControlCase{"SoloTakesEitherForm", {ch('s'), ch('3'), ch('s'), ch('c'), ch('2'), ch('0')}, {solo(3), solo(20)}, ""},
        ControlCase{"ChannelsPast32AndZeroNameNone", {ch('c'), ch('3'), ch('3'), ch('c'), ch('0'), ch('0'), ch('5')},
                    {{Action::noChannel, 33}, {Action::noChannel, 0}, toggle(5)}, ""},
        // No channel number of two digits begins with 4 to 9: the digit is
        // the channel at once, and the key after it acts alone.
        ControlCase{"OneDigitFromFourOn", {ch('c'), ch('4'), ch('0'), ch('s'), ch('c'), ch('9')},
                    {toggle(4), toggle(10), solo(9)}, ""},
        ControlCase{"EscEndsARunWithoutQuitting", {ch('s'), escape, ch('c'), ch('1'), escape}, {}, ""},
        ControlCase{"AnotherKeyEndsARunAndActs", {ch('c'), ch(' '), ch('s'), ch('q')}, {{Action::pause}, {Action::quit}}, ""},
        ControlCase{"PromptShowsTheRunSoFar", {ch('s'), ch('c'), ch('1')}, {}, "solo c1_"}),
    [](const auto& info) { return std::string(info.param.name); });

// A key a front end names (as a browser does) is the key the terminal's
// bytes for it decode to, so both ask one key map.
TEST(KeyNames, AreTheKeysTheTerminalSends) {
    const std::vector<std::pair<const char*, std::string>> same = {
        {"ArrowUp", "\x1b[A"},   {"ArrowDown", "\x1bOB"}, {"ArrowLeft", "\x1b[D"}, {"ArrowRight", "\x1b[C"},
        {"Home", "\x1b[1~"},     {"PageUp", "\x1b[5~"},   {"PageDown", "\x1b[6~"}, {"Escape", "\x1b"},
        {"q", "q"},              {" ", " "},              {"7", "7"},
    };
    for (const auto& [name, bytes] : same) {
        play::KeyDecoder decoder;
        std::optional<Key> key;
        for (char c : bytes) key = decoder.feed(uint8_t(c));
        if (!key) key = decoder.expire();
        ASSERT_TRUE(key) << name;
        EXPECT_EQ(play::keyNamed(name), *key) << name;
    }
    EXPECT_EQ(play::keyNamed("F1"), unknown);
    EXPECT_EQ(play::keyNamed("Enter"), unknown);
}

// The keys' line is one line of the width asked for, a page at a time: the
// pages together list every key once, and the count goes round.
TEST(KeysLine, FitsTheWidthAPageAtATime) {
    int pages = 0;
    const std::string whole = play::keysLine(0, 0, &pages);
    EXPECT_EQ(pages, 1);
    for (int columns : {80, 40}) {
        int count = 0;
        play::keysLine(0, columns, &count);
        ASSERT_GT(count, 1) << columns;
        std::string joined;
        for (int page = 0; page < count; ++page) {
            std::string line = play::keysLine(page, columns, &pages);
            EXPECT_LT(line.size(), std::size_t(columns)) << line;
            EXPECT_EQ(line.rfind("keys: ", 0), 0u) << line;
            EXPECT_EQ(line.ends_with(" ..."), page + 1 < count) << line;
            if (line.ends_with(" ...")) line.resize(line.size() - 4);
            joined += (joined.empty() ? "" : ", ") + line.substr(6);
        }
        EXPECT_EQ("keys: " + joined, whole) << columns;
        EXPECT_EQ(play::keysLine(count, columns, &pages), play::keysLine(0, columns, &pages));
    }
    EXPECT_LT(play::keysLine(0, 12, &pages).size(), 12u);
}

// --- What the commands do -------------------------------------------------

struct PerformCase {
    const char* name;
    Action action;
    play::Mix before;
    bool ending;
    play::Mix after;
    play::Effect effect;
    play::ChannelsOfSong song = {0b1111, 15};
};

class Perform : public ::testing::TestWithParam<PerformCase> {};

TEST_P(Perform, ChangesTheMixAndAsksTheFrontEnd) {
    play::Mix mix = GetParam().before;
    play::Effect effect = play::perform(GetParam().action, mix, GetParam().song, GetParam().ending);
    EXPECT_EQ(mix.paused, GetParam().after.paused);
    EXPECT_EQ(mix.heard, GetParam().after.heard);
    EXPECT_EQ(mix.gainDb, GetParam().after.gainDb);
    EXPECT_EQ(mix.looping, GetParam().after.looping);
    EXPECT_EQ(effect, GetParam().effect) << effect.note;
}

using play::Effect;
using play::Jump;
using play::Mix;
using play::Panel;
constexpr uint32_t all = UINT32_MAX;

INSTANTIATE_TEST_SUITE_P(
    Commands, Perform,
    ::testing::Values(
        PerformCase{"PauseAndResume", {Action::pause}, {true, all, 0, false}, false, {false, all, 0, false}, {}},
        PerformCase{"TenSecondsBack", {Action::back}, {}, false, {}, {Jump{Jump::by, -10}}},
        PerformCase{"OneSecondOn", {Action::forwardSecond}, {}, false, {}, {Jump{Jump::by, 1}}},
        PerformCase{"NextOrder", {Action::nextOrder}, {}, false, {}, {Jump{Jump::nextOrder}}},
        PerformCase{"NoMoveNorPauseNorLoopOnceEnding", {Action::songStart}, {}, true, {}, {}},
        PerformCase{"PauseWaitsOutTheFade", {Action::pause}, {}, true, {}, {}},
        PerformCase{"LoopOnAndOff", {Action::loop}, {false, all, 0, true}, false, {false, all, 0, false}, {}},
        PerformCase{"QuitFadesOnce", {Action::quit}, {}, false, {}, {{}, true}},
        PerformCase{"QuitDuringTheFadeDoesNothing", {Action::quit}, {}, true, {}, {}},
        PerformCase{"AnotherFileAlsoDuringTheFade", {Action::previousFile}, {}, true, {}, {{}, false, -1}},
        PerformCase{"SoloOneChannel", {Action::soloChannel, 3}, {}, false, {false, 0b100, 0, false}, {}},
        PerformCase{"TheSameSoloAgainHearsAll", {Action::soloChannel, 3}, {false, 0b100, 0, false}, false, {}, {}},
        PerformCase{"MuteDuringTheFade", {Action::toggleChannel, 2}, {}, true, {false, ~0b10u, 0, false}, {}},
        PerformCase{"GainStopsAtItsTop", {Action::gainUp}, {false, all, 24, false}, false, {false, all, 24, false}, {}},
        PerformCase{"GainDown", {Action::gainDown}, {}, false, {false, all, -1, false}, {}},
        PerformCase{"AChannelTheModuleDoesNotPlay", {Action::toggleChannel, 5}, {}, false, {false, ~0b10000u, 0, false},
                    {{}, false, 0, Panel::none, "the module does not play channel 5"}},
        PerformCase{"AChannelWithoutAVoice", {Action::soloChannel, 16}, {}, false, {false, 1u << 15, 0, false},
                    {{}, false, 0, Panel::none, "channel 16 has no voice (the card plays 15)"}, {0xFFFF, 15}},
        PerformCase{"TwoDigitsNamingNoChannel", {Action::noChannel, 33}, {}, false, {},
                    {{}, false, 0, Panel::none, "c33 names no channel (c01 to c32)"}},
        PerformCase{"Meters", {Action::meters}, {}, true, {}, {{}, false, 0, Panel::meters}},
        PerformCase{"Facts", {Action::info}, {}, false, {}, {{}, false, 0, Panel::facts}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- On a terminal -------------------------------------------------------------

using Seconds = std::chrono::duration<double>;

class Keys : public test::Play {
protected:
    // The disk driver in real time (its buffer is 1024 frames, 24.9 ms).
    std::vector<std::string> realTime() {
        return {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + (dir / "device.raw").string(), "SDL_DISKAUDIODELAY=23"};
    }
    std::unique_ptr<test::PtyProcess> start(std::vector<std::string> args, std::vector<std::string> env = {},
                                            int columns = 80, bool inBackground = false) {
        args.insert(args.begin(), player());
        if (env.empty()) env = realTime();
        return std::make_unique<test::PtyProcess>(player(), args, dir, env, columns, inBackground);
    }
    // Waits until `ready` holds, for at most `limit`.
    static bool waitFor(const std::function<bool()>& ready, Seconds limit = Seconds(20)) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (!ready()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // Frames the device has written.
    std::size_t deviceFrames() {
        std::error_code error;
        auto bytes = fs::file_size(dir / "device.raw", error);
        return error ? 0 : std::size_t(bytes / 8);
    }
    // Types `keys` once the device has played `seconds`.
    void typeAt(test::PtyProcess& p, double seconds, const std::string& keys) {
        ASSERT_TRUE(waitFor([&] { return deviceFrames() >= std::size_t(seconds * test::cardRate); }));
        p.type(keys);
    }
    static bool playing(test::PtyProcess& p) {
        return waitFor([&] { return p.output().find("h: keys") != std::string::npos; });
    }
};

int exitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

struct WayOut {
    const char* name;
    std::vector<std::string> args;
    std::function<void(test::PtyProcess&)> end;  // empty: the song ends by itself
    int exit;
    bool plays = true;  // false: an error before the music starts
};

class WaysOut : public Keys, public ::testing::WithParamInterface<WayOut> {};

// While it plays the keys are read as they are pressed and not echoed;
// however it ends, the terminal's modes are as before and nothing typed is
// left for the shell.
TEST_P(WaysOut, LeaveTheTerminalAsItWas) {
    auto mod = module(test::shortSong());
    auto args = GetParam().args;
    args.push_back(mod.string());
    std::vector<std::string> env;
    if (!GetParam().plays) env = {"SDL_AUDIODRIVER=nosuchdriver"};
    auto p = start(args, env);
    if (GetParam().plays) {
        ASSERT_TRUE(playing(*p)) << p->output();
        termios during = p->modes();
        EXPECT_FALSE(during.c_lflag & ECHO);
        EXPECT_FALSE(during.c_lflag & ICANON);
        EXPECT_TRUE(during.c_lflag & ISIG);
    }
    if (GetParam().end) GetParam().end(*p);
    EXPECT_EQ(exitCode(p->wait()), GetParam().exit) << p->output();
    EXPECT_TRUE(test::sameModes(p->modes(), p->modesBefore()));
    EXPECT_EQ(p->unreadInput(), 0);
}

void typed(test::PtyProcess& p, const std::string& keys) { p.type(keys); }

INSTANTIATE_TEST_SUITE_P(
    Ends, WaysOut,
    ::testing::Values(
        WayOut{"EndOfTheSong", {}, {}, 0},
        WayOut{"Q", {"--forever"}, [](auto& p) { typed(p, "q"); }, 0},
        WayOut{"Esc", {"--forever"}, [](auto& p) { typed(p, "\x1b"); }, 0},
        WayOut{"CtrlC", {"--forever"}, [](auto& p) { typed(p, "\x03"); }, 130},
        // Typed while the player is stopped, so still unread when SIGTERM
        // ends it: dropped as the terminal is put back.
        WayOut{"SigtermWithKeysUnread", {"--forever"},
               [](auto& p) {
                   kill(p.pid(), SIGSTOP);
                   p.type("junk");
                   std::this_thread::sleep_for(std::chrono::milliseconds(100));
                   kill(p.pid(), SIGTERM);
                   kill(p.pid(), SIGCONT);
               },
               143},
        WayOut{"Sighup", {"--forever"}, [](auto& p) { kill(p.pid(), SIGHUP); }, 129},
        // Every other signal whose default would end the player ends it so.
        WayOut{"Sigusr1", {"--forever"}, [](auto& p) { kill(p.pid(), SIGUSR1); }, 128 + SIGUSR1},
        WayOut{"RealTimeSignal", {"--forever"}, [](auto& p) { kill(p.pid(), SIGRTMIN + 1); }, 128 + SIGRTMIN + 1},
        WayOut{"NoSoundDriver", {}, {}, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Started in the background (`muzak-play ... &`), the player leaves the
// terminal in line mode and plays; brought to the foreground as a shell's
// fg brings a job that runs, with no SIGCONT, it takes the keys.
TEST_F(Keys, StartedInTheBackgroundItTakesTheKeysOnceInTheForeground) {
    auto p = start({"--forever", module(test::shortSong()).string()}, {}, 80, true);
    ASSERT_TRUE(waitFor([&] { return p->output().find("order 0/1") != std::string::npos; })) << p->output();
    EXPECT_TRUE(p->modes().c_lflag & ICANON);
    p->toForeground();
    ASSERT_TRUE(waitFor([&] { return !(p->modes().c_lflag & ICANON); }, Seconds(5)));
    p->type("q");
    EXPECT_EQ(exitCode(p->wait()), 0);
    EXPECT_TRUE(test::sameModes(p->modes(), p->modesBefore()));
}

// Ctrl-Z gives the terminal back while the player is stopped and takes it
// again when it is continued.
TEST_F(Keys, SuspendGivesTheTerminalBackUntilContinued) {
    auto p = start({"--forever", module(test::shortSong()).string()});
    ASSERT_TRUE(playing(*p));
    p->type("\x1a");
    ASSERT_TRUE(waitFor([&] { return p->stopped(); }, Seconds(5)));
    EXPECT_TRUE(test::sameModes(p->modes(), p->modesBefore()));
    kill(p->pid(), SIGCONT);
    EXPECT_TRUE(waitFor([&] { return !(p->modes().c_lflag & ECHO); }, Seconds(5)));
    p->type("q");
    EXPECT_EQ(exitCode(p->wait()), 0);
    EXPECT_TRUE(test::sameModes(p->modes(), p->modesBefore()));
}

// Keys come only from a terminal: from a pipe, what it holds is no key, and
// the song plays to its end.
TEST_F(Keys, APipeOnStandardInputGivesNoKeys) {
    auto mod = module(test::shortSong());
    auto r = test::run("/bin/sh", {"sh", "-c", "printf 'q 2\\033[C' | exec \"$0\" -q \"$1\"", player(), mod.string()},
                       onDisk());
    ASSERT_TRUE(r.exitedWith(0)) << r.err;
    test::expectSameSound(heard(), rendered(mod, {}));
}

using test::loudFrom;
using test::sameFrame;

// Space stops the sound at once and the song where it stands: the device
// hears the render with whole buffers of silence put in.
TEST_F(Keys, PauseStopsTheSongWhereItStands) {
    auto mod = module(test::shortSong());
    auto p = start({"--loops", "2", mod.string()});
    ASSERT_TRUE(playing(*p));
    typeAt(*p, 0.4, " ");
    typeAt(*p, 0.8, " ");
    EXPECT_EQ(exitCode(p->wait()), 0);
    EXPECT_NE(p->output().find("paused"), std::string::npos);

    auto device = heard();
    // The longest run of silent frames after the music began, cut to the
    // device's whole buffers.
    std::size_t best = 0, bestFrom = 0;
    for (std::size_t f = loudFrom(device), run = 0; f < device.frames(); ++f) {
        run = device.at(f, 0) == 0 && device.at(f, 1) == 0 ? run + 1 : 0;
        if (run > best) best = run, bestFrom = f + 1 - run;
    }
    constexpr std::size_t buffer = 1024;
    std::size_t gapFrom = (bestFrom + buffer - 1) / buffer * buffer, gapTo = (bestFrom + best) / buffer * buffer;
    ASSERT_GT(gapTo, gapFrom);
    EXPECT_GE(gapTo - gapFrom, std::size_t(0.3 * test::cardRate));
    device.samples.erase(device.samples.begin() + std::ptrdiff_t(2 * gapFrom),
                         device.samples.begin() + std::ptrdiff_t(2 * gapTo));
    test::expectSameSound(device, rendered(mod, {"--loops", "2"}));
}

// Channel keys switch a channel in and out of the mix at once, and only
// the mix: the device hears the full render and the render without channel
// 2's notes by turns, frame for frame, as the keys switched them.
TEST_F(Keys, ChannelKeysSwitchTheMix) {
    auto mod = module(test::shortSong());
    auto withoutSecond = module(test::shortSong(true, false), "without.s3m");
    auto p = start({"--loops", "3", mod.string()});
    ASSERT_TRUE(playing(*p));
    typeAt(*p, 0.4, "2");   // mute 2
    typeAt(*p, 0.9, "2");   // and hear it again
    typeAt(*p, 1.4, "s1");  // solo 1: 2 muted again
    typeAt(*p, 1.9, "u");   // all heard
    EXPECT_EQ(exitCode(p->wait()), 0);

    auto device = heard();
    auto full = rendered(mod, {"--loops", "3"});
    auto muted = rendered(withoutSecond, {"--loops", "3"});
    ASSERT_EQ(full.frames(), muted.frames());
    ASSERT_GE(loudFrom(device), loudFrom(full));
    std::size_t offset = loudFrom(device) - loudFrom(full);
    ASSERT_GE(device.frames(), offset + full.frames());
    std::string turns;
    std::size_t neither = 0;
    for (std::size_t f = 0; f < full.frames(); ++f) {
        bool isFull = sameFrame(device, offset + f, full, f), isMuted = sameFrame(device, offset + f, muted, f);
        if (isFull == isMuted) {
            neither += !isFull;
            continue;
        }
        char now = isFull ? 'F' : 'M';
        if (turns.empty() || turns.back() != now) turns += now;
    }
    EXPECT_EQ(neither, 0u);
    EXPECT_EQ(turns, "FMFMF");
}

// Five orders of 64 rows at speed 3 (3.84 s each), a new note on every row,
// so that no stretch of the song sounds like another nearby; the first
// order breaks to row 16 of the second.
s3m::ModuleBuilder fiveOrders() {
    s3m::ModuleBuilder m;
    m.speed = 3;
    m.samples = {test::loopedSaw(32)};
    for (int o = 0; o < 5; ++o) {
        s3m::Pattern p;
        for (int r = 0; r < 64; ++r)
            p.rows[std::size_t(r)].push_back({0, s3m::noteByte(3 + r % 3, (o * 5 + r) % 12), 1});
        m.patterns.push_back(p);
        m.orders.push_back(uint8_t(o));
    }
    m.patterns[0].rows[63].push_back({1, {}, 0, {}, 3, 0x16});  // C16
    m.orders.push_back(0xFF);
    return m;
}

// Where the song first comes to the order, at whichever row, as the
// player's own playback finds it.
uint64_t orderStart(const fs::path& module, int order) {
    host::Playback song;
    EXPECT_TRUE(song.load(module, nullptr));
    song.start();
    EXPECT_TRUE(song.seekRow(order, -1, {}));
    return song.frames();
}

// A jump the device is to hear: an exact frame of the song, or a distance
// from the frame the song had reached.
struct Landing {
    enum Target { exact, fromHere } kind;
    int64_t at;
};

// Where the device heard each of `landings` begin, matched frame by frame
// against the render: a jump is a frame that no longer follows on, and
// lands where the render's frames go on again. The targets of the order
// keys and Home are exact; those of a time step are that far from the frame
// the song had reached, a timer interrupt's frames at most ahead of what the
// device had been given.
std::vector<std::size_t> jumpsHeard(const test::Sound& device, const test::Sound& full,
                                    const std::vector<Landing>& landings) {
    const int64_t slack = 100;
    std::vector<std::size_t> heardAt;
    if (loudFrom(device) < loudFrom(full)) return heardAt;
    std::size_t d = loudFrom(device);
    int64_t f = int64_t(loudFrom(full));
    auto same = [&](std::size_t at, int64_t from, std::size_t count) {
        for (std::size_t k = 0; k < count; ++k)
            if (at + k >= device.frames() || from + int64_t(k) >= int64_t(full.frames()) ||
                !sameFrame(device, at + k, full, std::size_t(from) + k))
                return false;
        return true;
    };
    while (d < device.frames() && f < int64_t(full.frames())) {
        if (sameFrame(device, d, full, std::size_t(f))) {
            ++d, ++f;
            continue;
        }
        if (heardAt.size() == landings.size()) break;  // the fade
        const Landing& l = landings[heardAt.size()];
        int64_t from = l.kind == Landing::exact ? l.at : std::max<int64_t>(0, f + l.at);
        int64_t to = l.kind == Landing::exact ? l.at : from + slack;
        int64_t found = -1;
        for (int64_t t = from; t <= to && found < 0; ++t)
            if (same(d, t, 128)) found = t;
        if (found < 0) break;
        heardAt.push_back(d);
        f = found;
    }
    if (f < int64_t(0.3 * test::cardRate)) heardAt.clear();  // too little heard after the last
    return heardAt;
}

// The seek keys land where a play from the start stands: after each key the
// device hears the render from the jump's target on, frame for frame, from
// the start of a device buffer.
TEST_F(Keys, SeekKeysLandWhereAPlayFromTheStartStands) {
    auto mod = module(fiveOrders());
    auto p = start({mod.string()});
    ASSERT_TRUE(playing(*p));
    typeAt(*p, 0.5, "\x1b[C");  // right: order 1, where the break enters it
    typeAt(*p, 1.0, "\x1b[B");  // down: 10 s on, into order 3
    typeAt(*p, 1.5, "\x1bOA");  // up: 10 s back, into order 1
    typeAt(*p, 2.0, "\x1b[D");  // left: order 0
    typeAt(*p, 2.5, "\x1b[1~");  // Home
    typeAt(*p, 3.0, "q");
    EXPECT_EQ(exitCode(p->wait()), 0);

    const int64_t tenSeconds = 10 * test::cardRate;
    auto heardAt = jumpsHeard(heard(), rendered(mod, {}),
                              {{Landing::exact, int64_t(orderStart(mod, 1))},
                               {Landing::fromHere, tenSeconds},
                               {Landing::fromHere, -tenSeconds},
                               {Landing::exact, int64_t(orderStart(mod, 0))},
                               {Landing::exact, 0}});
    ASSERT_EQ(heardAt.size(), 5u);
    for (std::size_t at : heardAt) EXPECT_EQ(at % 1024, 0u) << "a jump inside a device buffer, at " << at;
}

// On a machine whose every core is busy, and with the terminal taking no
// output (the player's lines wait), a key is heard in the device's next
// buffer after its last byte came, also when its bytes come apart with
// pauses between them, as a slow link or a loaded terminal sends them.
TEST_F(Keys, AKeyIsHeardInTheNextBufferUnderLoadAndInPieces) {
    auto mod = module(fiveOrders());
    auto p = start({mod.string()});
    ASSERT_TRUE(playing(*p));
    std::vector<std::size_t> typedAt;
    {
        test::BusyMachine busy;
        p->holdOutput(true);
        for (auto [seconds, key] : {std::pair{0.5, "\x1b[B"}, {1.0, "\x1bOA"}, {1.5, "\x1b[6~"}, {2.0, "\x1b[C"}}) {
            ASSERT_TRUE(waitFor([&] { return deviceFrames() >= std::size_t(seconds * test::cardRate); }));
            for (const char* byte = key; *byte; ++byte) {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                p->type(std::string(1, *byte));
            }
            typedAt.push_back(deviceFrames());
        }
        p->holdOutput(false);
        typeAt(*p, 2.5, "q");
    }
    EXPECT_EQ(exitCode(p->wait()), 0);

    const int64_t tenSeconds = 10 * test::cardRate;
    auto full = rendered(mod, {});
    auto heardAt = jumpsHeard(heard(), full,
                              {{Landing::fromHere, tenSeconds},
                               {Landing::fromHere, -tenSeconds},
                               {Landing::fromHere, tenSeconds},
                               {Landing::exact, int64_t(orderStart(mod, 4))}});
    ASSERT_EQ(heardAt.size(), typedAt.size());
    for (std::size_t k = 0; k < typedAt.size(); ++k)
        EXPECT_LE(heardAt[k], typedAt[k] + 1024) << "key " << k << " heard " << heardAt[k] - typedAt[k] << " frames late";
}

// On a narrow terminal the first line keeps the title's start and the keys'
// hint, and fits: the module's counts go first.
TEST_F(Keys, HeadingFitsANarrowTerminal) {
    auto m = test::shortSong();
    m.title = "A rather long title for a song";
    auto p = start({"--forever", module(m).string()}, {}, 24);
    ASSERT_TRUE(playing(*p)) << p->output();
    p->type("q");
    EXPECT_EQ(exitCode(p->wait()), 0);
    auto out = p->output();
    EXPECT_EQ(out.substr(0, out.find("\r\n")), "A rather long  h: keys") << out;
}

// A byte of the title that is no printable character shows as in
// muzak-render's --info.
TEST_F(Keys, AnUnprintableByteShowsAsInTheFacts) {
    auto m = test::shortSong();
    m.title = "Caf\xE9\x01" "au lait";
    auto mod = module(m);
    auto info = test::run(std::string(MUZAK_BIN_DIR) + "/muzak-render", {"muzak-render", "--info", mod.string()},
                          {dir, {}, false});
    EXPECT_NE(info.out.find("title: Caf??au lait\n"), std::string::npos) << info.out;
    auto p = start({"--forever", mod.string()});
    ASSERT_TRUE(playing(*p)) << p->output();
    p->type("q");
    EXPECT_EQ(exitCode(p->wait()), 0);
    EXPECT_EQ(p->output().rfind("Caf??au lait  (", 0), 0u) << p->output();
}

// A move while paused lands at once, and the line shows where, still paused.
TEST_F(Keys, AMoveWhilePausedShowsWhereItLanded) {
    auto p = start({module(fiveOrders()).string()});
    ASSERT_TRUE(playing(*p));
    // A slow start (a sanitizer's build) may show the line before the first
    // row: pause once the song is in order 0.
    ASSERT_TRUE(waitFor([&] { return p->output().find("order 0/5  pattern 0  row ") != std::string::npos; }))
        << p->output();
    p->type(" ");
    ASSERT_TRUE(waitFor([&] { return p->output().find("paused") != std::string::npos; })) << p->output();
    p->type("\x1b[C\x1b[C");  // right twice: order 2 from its first row, at 3.84 + 2.88 s
    EXPECT_TRUE(waitFor([&] { return p->output().find("order 2/5  pattern 2  row 0  0:06") != std::string::npos; },
                        Seconds(5)))
        << p->output();
    p->type("q");
    EXPECT_EQ(exitCode(p->wait()), 0);
}

// Status lines as drawn: a draw writes its first line from the start of
// the line, clears from there to the end of the screen, writes the rest
// (the status line last) and returns to the start of the first.
std::vector<std::string> statusLines(const std::string& output) {
    std::vector<std::string> lines;
    for (std::size_t at = output.find("\033[J"); at != std::string::npos; at = output.find("\033[J", at + 1)) {
        const std::size_t start = output.rfind('\r', at) + 1;
        std::size_t end = at + 3;
        while (end < output.size() && !(output[end] == '\r' && (end + 1 == output.size() || output[end + 1] != '\n')))
            ++end;
        std::string block = output.substr(start, at - start) + output.substr(at + 3, end - at - 3);
        std::size_t last = block.rfind("\r\n");
        std::string line = last == std::string::npos ? block : block.substr(last + 2);
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// A terminal as one that wraps its lines again when its window changes
// (tmux, VTE): it keeps the lines as written and wraps them at the width of
// the moment, the cursor staying at its place in the text. It takes what
// the player writes: text, CR, LF, and ESC [ J, ESC [ K, ESC [ n A. Its
// screen is the pseudo-terminal's 24 rows: lines wrapped again past them
// go above its top, never the cursor's, and ESC [ J at the top-left corner
// is counted, as tmux copies the screen into its history there.
class WrappingTerminal {
public:
    explicit WrappingTerminal(int columns) : columns_(std::size_t(columns)) {}
    void resize(int columns) {
        columns_ = std::size_t(columns);
        std::size_t rows = 0;
        for (std::size_t line = 0; line < lines_.size(); ++line) rows += rowsOf(line);
        top_ = std::min(cursorRow(), rows > height ? rows - height : 0);
    }
    // Clears from the screen's top-left corner so far.
    int clearsAtTop() const { return clearsAtTop_; }
    void take(const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            char c = bytes[i];
            if (c == '\r') {
                at_ -= at_ % columns_;
            } else if (c == '\n') {
                if (at_ / columns_ + 1 < rowsOf(line_)) {
                    at_ = (at_ / columns_ + 1) * columns_;
                } else {
                    ++line_, at_ = 0;
                    if (line_ == lines_.size()) lines_.emplace_back();
                }
                top_ = std::max(top_, cursorRow() + 1 - std::min(cursorRow() + 1, height));
            } else if (c == '\033' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
                std::size_t end = i + 2;
                int count = 0;
                while (end < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[end])))
                    count = count * 10 + (bytes[end++] - '0');
                if (end == bytes.size()) break;
                escape(bytes[end], count ? count : 1);
                i = end;
            } else {
                std::string& text = lines_[line_];
                if (at_ >= text.size()) text.resize(at_ + 1, ' ');
                text[at_++] = c;
            }
        }
    }
    // The lines as written, trailing blanks cut, the empty last one left out.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (std::string line : lines_) {
            while (!line.empty() && line.back() == ' ') line.pop_back();
            out.push_back(line);
        }
        while (!out.empty() && out.back().empty()) out.pop_back();
        return out;
    }

private:
    static constexpr std::size_t height = 24;
    std::size_t rowsOf(std::size_t line) const { return std::max<std::size_t>(1, (lines_[line].size() + columns_ - 1) / columns_); }
    std::size_t cursorRow() const {
        std::size_t row = at_ / columns_;
        for (std::size_t line = 0; line < line_; ++line) row += rowsOf(line);
        return row;
    }
    void escape(char final, int count) {
        std::string& text = lines_[line_];
        if (final == 'J') {
            if (at_ % columns_ == 0 && cursorRow() == top_) ++clearsAtTop_;
            if (text.size() > at_) text.resize(at_);
            lines_.resize(line_ + 1);
        } else if (final == 'K') {
            std::size_t rowEnd = (at_ / columns_ + 1) * columns_;
            if (text.size() > at_) text.erase(at_, std::min(rowEnd, text.size()) - at_);
        } else if (final == 'A') {
            for (int k = 0; k < count; ++k) {
                if (at_ >= columns_) at_ -= columns_;
                else if (line_ > 0) --line_, at_ = (rowsOf(line_) - 1) * columns_ + at_ % columns_;
            }
        }
    }

    std::size_t columns_;
    std::vector<std::string> lines_{std::string()};
    std::size_t line_ = 0, at_ = 0;
    std::size_t top_ = 0;  // the screen's first row, counted over every line's rows
    int clearsAtTop_ = 0;
};

// Made narrower, the terminal wraps the old lines again; what the player
// draws next leaves none of them behind: the screen holds the heading and
// the last status line, and in between every line drawn was whole.
TEST_F(Keys, ANarrowerWindowLeavesNothingBehind) {
    auto mod = module(test::shortSong());
    auto p = start({"--forever", mod.string()}, {}, 80);
    ASSERT_TRUE(playing(*p));
    p->type(" 2+");
    ASSERT_TRUE(waitFor([&] { return p->output().find("paused  +1 dB  mute 2") != std::string::npos; }));
    WrappingTerminal screen(80);
    std::string before = p->output();
    screen.take(before);
    p->resize(24);
    screen.resize(24);
    ASSERT_TRUE(waitFor([&] {
        auto later = statusLines(p->output().substr(before.size()));
        return !later.empty() && later.back().size() <= 23;
    }));
    std::string after = p->output().substr(before.size());
    screen.take(after);
    auto lines = screen.lines();
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0].rfind("test  (", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], statusLines(after).back());
    p->type("q");
    EXPECT_EQ(exitCode(p->wait()), 0);
}

// With the rows and ten channels' meters, a window made half as wide wraps
// the lines above the block off the screen and the block's first line onto
// its top row: the draws there clear from the end of their first line, so
// tmux copies nothing into its history, and the screen holds the heading
// and one block.
TEST_F(Keys, APanelsBlockAtTheTopOfTheScreenIsDrawnInPlace) {
    s3m::ModuleBuilder m;
    m.speed = 3;
    m.samples = {test::loopedSaw(32)};
    m.channels[8] = 4;  // left
    m.channels[9] = 12;  // right
    s3m::Pattern p0;
    for (int r = 0; r < 64; r += 8)
        for (uint8_t c = 0; c < 10; ++c) p0.rows[std::size_t(r)].push_back({c, s3m::noteByte(4, c), 1});
    m.patterns = {p0};
    m.orders = {0, 0xFF};
    auto p = start({"--forever", "--meters", "--rows", module(m).string()}, {}, 80);
    ASSERT_TRUE(playing(*p));
    // Taken between two draws, with the rows and the meters up.
    std::string before;
    ASSERT_TRUE(waitFor([&] {
        before = p->output();
        return before.find(" 10 [") != std::string::npos && before.find(">  ") != std::string::npos &&
               before.back() == 'A';
    }));
    WrappingTerminal screen(80);
    screen.take(before);
    p->resize(40);
    screen.resize(40);
    ASSERT_TRUE(waitFor([&] {
        auto later = statusLines(p->output().substr(before.size()));
        return later.size() >= 3 && later.back().size() <= 39;
    }));
    screen.take(p->output().substr(before.size()));
    EXPECT_EQ(screen.clearsAtTop(), 0);
    auto lines = screen.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](auto& l) { return l.find("  1 [") == 0; }), 1)
        << ::testing::PrintToString(lines);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("test  (", 0), 0u) << lines[0];
    for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_LT(lines[i].size(), 40u) << lines[i];
    p->type("q");
    EXPECT_EQ(exitCode(p->wait()), 0);
}

// h shows the keys in one line above the status line, fitted to the width;
// each press shows the next part in its place, and after the last the line
// goes: the screen never holds two.
TEST_F(Keys, TheKeysLineReplacesItself) {
    auto p = start({"--forever", module(test::shortSong()).string()}, {}, 80);
    ASSERT_TRUE(playing(*p));
    int pages = 0;
    play::keysLine(0, 80, &pages);
    ASSERT_GT(pages, 1);
    for (int press = 0; press <= pages; ++press) {
        std::size_t before = p->output().size();
        p->type("h");
        const std::string expected = press < pages ? play::keysLine(press, 80, &pages) : "";
        ASSERT_TRUE(waitFor([&] {
            WrappingTerminal screen(80);
            screen.take(p->output());
            auto lines = screen.lines();
            return p->output().size() > before && lines.size() == (expected.empty() ? 2u : 3u) &&
                   (expected.empty() || lines[1] == expected);
        }, Seconds(5)))
            << press << ": " << p->output().substr(before);
    }
    p->type("q");
    EXPECT_EQ(exitCode(p->wait()), 0);
}

// A key sequence that names no channel says so on the status line; the
// meters and the rows come and go with their keys and fit the width.
TEST_F(Keys, PanelsAndWordsOnTheScreen) {
    auto mod = module(fiveOrders());
    auto p = start({"--forever", "--meters", "--rows", mod.string()}, {}, 60);
    ASSERT_TRUE(playing(*p));
    auto screenNow = [&] {
        WrappingTerminal screen(60);
        screen.take(p->output());
        return screen.lines();
    };
    auto holds = [](const std::vector<std::string>& lines, const std::string& text) {
        return std::any_of(lines.begin(), lines.end(), [&](auto& l) { return l.find(text) != std::string::npos; });
    };
    // The meters: channel 1 plays a note on every row, channel 2 none.
    ASSERT_TRUE(waitFor([&] {
        auto lines = screenNow();
        return holds(lines, "  1 [#") && holds(lines, "  2 [....") && holds(lines, "     1            |2") &&
               holds(lines, ">  ");
    }, Seconds(5)))
        << ::testing::PrintToString(screenNow());
    for (const auto& line : screenNow()) EXPECT_LT(line.size(), 60u) << line;
    p->type("c33");
    EXPECT_TRUE(waitFor([&] { return holds(screenNow(), "c33 names no channel (c01 to c32)"); }, Seconds(5)));
    p->type("mr");
    EXPECT_TRUE(waitFor([&] {
        auto lines = screenNow();
        return lines.size() == 2 && !holds(lines, "  1 [") && !holds(lines, ">  ");
    }, Seconds(5)))
        << ::testing::PrintToString(screenNow());
    p->type("i");
    EXPECT_TRUE(waitFor([&] { return holds(screenNow(), "title: test") && holds(screenNow(), "compatibility:"); }, Seconds(5)));
    p->type("q");
    EXPECT_EQ(exitCode(p->wait()), 0);
}

// The device's first `seconds` of music are the render's, frame for frame,
// lined up where both grow loud.
void expectSameStart(const test::Sound& device, const test::Sound& file, double seconds) {
    ASSERT_GE(loudFrom(device), loudFrom(file));
    const std::size_t offset = loudFrom(device) - loudFrom(file), frames = std::size_t(seconds * test::cardRate);
    ASSERT_GE(device.frames(), offset + frames);
    ASSERT_GE(file.frames(), frames);
    std::size_t differing = 0;
    for (std::size_t f = loudFrom(file); f < frames; ++f) differing += !sameFrame(device, offset + f, file, f);
    EXPECT_EQ(differing, 0u);
}

// l lets the song play on past the end of its pass until a key ends it:
// the device hears the passes that a render of several plays.
TEST_F(Keys, TheLoopKeyPlaysOn) {
    auto mod = module(test::shortSong());
    auto p = start({mod.string()});
    ASSERT_TRUE(playing(*p));
    typeAt(*p, 0.3, "l");
    ASSERT_TRUE(waitFor([&] { return p->output().find("loop") != std::string::npos; }, Seconds(5)));
    typeAt(*p, 2.5, "q");
    EXPECT_EQ(exitCode(p->wait()), 0);
    expectSameStart(heard(), rendered(mod, {"--loops", "3", "--no-fade"}), 2.2);
}

// Several files play in turn: the status line names each with its number;
// one that cannot be played is said in one line and passed by, going on as
// going back; the exit status says that one could not be played.
TEST_F(Keys, SeveralFilesInTurn) {
    auto a = module(test::shortSong(), "a.s3m"), b = module(fiveOrders(), "b.s3m");
    std::ofstream(dir / "notes.txt") << "not a module";
    auto p = start({"--forever", a.string(), (dir / "notes.txt").string(), b.string()});
    ASSERT_TRUE(playing(*p));
    ASSERT_TRUE(waitFor([&] { return p->output().find("1/3 a.s3m") != std::string::npos; }));
    p->type("n");
    ASSERT_TRUE(waitFor([&] { return p->output().find("3/3 b.s3m") != std::string::npos; }));
    p->type("p");
    ASSERT_TRUE(waitFor([&] {
        auto out = p->output();
        return out.rfind("1/3 a.s3m") > out.find("3/3 b.s3m");
    }));
    typeAt(*p, 0.5, "q");
    EXPECT_EQ(exitCode(p->wait()), 1);
    auto out = p->output();
    const std::string said = "muzak-play: " + (dir / "notes.txt").string() +
                             " is not an S3M module: muzak plays only Scream Tracker 3 (S3M) modules\r\n";
    std::size_t first = out.find(said);
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_NE(out.find(said, first + 1), std::string::npos) << "said again on the way back";
    // The device heard a's start again, from the p on.
    expectSameStart(heard(), rendered(a, {"--loops", "2"}), 0.4);
}

// The line fits the terminal and fits it again when the window changes; it
// shows what the keys changed, and the length as muzak-render's --info
// gives it (0.96 s: 0:00, the seconds truncated).
TEST_F(Keys, StatusLineFitsTheWindowAndShowsTheKeys) {
    auto mod = module(test::shortSong());
    auto info = test::run(std::string(MUZAK_BIN_DIR) + "/muzak-render",
                          {"muzak-render", "--info", mod.string()}, {dir, {}, false});
    ASSERT_NE(info.out.find(" s (0:00), "), std::string::npos) << info.out;

    auto p = start({"--forever", mod.string()}, {}, 80);
    ASSERT_TRUE(playing(*p));
    p->type(" 2+");
    ASSERT_TRUE(waitFor([&] { return p->output().find("paused  +1 dB  mute 2") != std::string::npos; })) << p->output();
    p->resize(24);
    std::size_t before = p->output().size();
    ASSERT_TRUE(waitFor([&] {
        auto later = statusLines(p->output().substr(before));
        return !later.empty() && later.back().size() <= 23;
    }));
    p->type("q");
    EXPECT_EQ(exitCode(p->wait()), 0);

    auto lines = statusLines(p->output());
    ASSERT_FALSE(lines.empty());
    std::size_t widest = 0;
    for (const auto& line : lines) {
        EXPECT_LE(line.size(), 79u) << line;
        widest = std::max(widest, line.size());
    }
    EXPECT_GT(widest, 23u);
    EXPECT_NE(lines.front().find("/ 0:00"), std::string::npos) << lines.front();
    EXPECT_LE(lines.back().size(), 23u) << lines.back();
    EXPECT_NE(lines.back().find("mute 2"), std::string::npos) << lines.back();
    // The heading's line and the last one's end: the status line never scrolled.
    auto out = p->output();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
}

}  // namespace
