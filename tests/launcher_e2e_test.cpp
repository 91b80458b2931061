// muzak end to end: the host launcher as a process, with a real child that
// records what it received.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <thread>

#include "support/launcher_fixture.h"

namespace {

using Arguments = std::vector<std::string>;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string muzak = std::string(MUZAK_BIN_DIR) + "/muzak";

// Waits for `process`, killing it if it has not ended within `limit`: a
// launcher that hangs fails its test instead of stalling the suite.
test::ProcessResult waitAtMost(test::Process& process, std::chrono::seconds limit) {
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!ended.wait_for(lock, limit, [&] { return finished; })) kill(process.pid(), SIGKILL);
    });
    auto result = process.wait();
    {
        std::lock_guard lock(mutex);
        finished = true;
    }
    ended.notify_one();
    watchdog.join();
    return result;
}

// The descriptor number of each of the child's open files whose target ends
// with `suffix`.
std::vector<int> descriptorsOf(const test::LauncherFolder::Record& record, const std::string& suffix) {
    std::vector<int> found;
    for (const auto& entry : record.openFiles) {  // "number target"
        auto blank = entry.find(' ');
        std::string target = entry.substr(blank + 1);
        if (target.size() >= suffix.size() &&
            target.compare(target.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(std::stoi(entry.substr(0, blank)));
    }
    return found;
}

struct ArgumentCase {
    const char* name;
    Arguments arguments;
};

class LauncherArguments : public ::testing::TestWithParam<ArgumentCase> {};

// The child gets the launcher's arguments exactly as given: no shell, no
// splitting, no expansion, no 126-character limit.
TEST_P(LauncherArguments, ReachTheChildUnchanged) {
    test::LauncherFolder folder;
    folder.writeModule(test::demoModule());
    folder.installRecordingChild();
    auto result = folder.runLauncher(GetParam().arguments);
    EXPECT_TRUE(result.exitedWith(0));
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    ASSERT_TRUE(folder.childRan());
    EXPECT_EQ(folder.record().arguments, GetParam().arguments);
}

Arguments manyArguments() {
    Arguments a;
    for (int i = 0; i < 1000; ++i) a.push_back("arg" + std::to_string(i));
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LauncherArguments,
    ::testing::Values(ArgumentCase{"None", {}},
                      ArgumentCase{"Empty", {"", "a", ""}},
                      ArgumentCase{"Spaces", {"two words", " lead", "trail ", "  "}},
                      ArgumentCase{"Quotes", {"\"q\"", "'s'", "a\"b'c", "\\"}},
                      ArgumentCase{"ShellCharacters", {"*", "$HOME", "$(id)", "`id`", ";", "|", ">x"}},
                      ArgumentCase{"NonAscii", {"\xff\xfe\x80", "\xc3\xa9t\xc3\xa9", "\x01\x1b"}},
                      ArgumentCase{"LongerThanADosTail", {std::string(300, 'x'), "/c", "dir"}},
                      ArgumentCase{"AThousand", manyArguments()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Launcher, ChildGetsTheEnvironmentAndTheOpenModule) {
    test::LauncherFolder folder;
    folder.writeModule(test::demoModule());
    folder.installRecordingChild();
    auto result = folder.runLauncher({"x"}, {"MUZAK_TEST_VALUE=a b=c"});
    EXPECT_TRUE(result.exitedWith(0));
    auto record = folder.record();
    EXPECT_NE(std::find(record.environment.begin(), record.environment.end(),
                        "MUZAK_TEST_VALUE=a b=c"),
              record.environment.end());
    std::string module = (folder.path() / "muzak.pcx").string();
    EXPECT_TRUE(std::any_of(record.openFiles.begin(), record.openFiles.end(), [&](const auto& f) {
        return f.size() >= module.size() && f.compare(f.size() - module.size(), module.size(), module) == 0;
    })) << "the module handle is inherited";
}

// Standard input closed: the module must not become descriptor 0, where the
// child would read it as its input.
TEST(Launcher, ModuleHandleStaysAboveTheStandardDescriptors) {
    test::LauncherFolder folder;
    folder.writeModule(test::demoModule());
    folder.installRecordingChild();
    auto options = folder.options({});
    options.closeStandardInput = true;
    test::Process launcher(muzak, {muzak}, options);
    auto result = waitAtMost(launcher, 60s);
    EXPECT_TRUE(result.exitedWith(0));
    ASSERT_TRUE(folder.childRan());
    auto record = folder.record();
    auto module = descriptorsOf(record, (folder.path() / "muzak.pcx").string());
    ASSERT_EQ(module.size(), 1u);
    EXPECT_GT(module[0], 2);
}

struct ModuleEntry {
    const char* name;
    std::function<void(const fs::path& folder)> make;  // puts something at muzak.pcx
    bool opens;
};

class LauncherModuleEntry : public ::testing::TestWithParam<ModuleEntry> {};

// DOS opens regular files only and its open never waits: whatever stands
// under the module's name, the launcher ends at once with 0, and without a
// module the child is not run.
TEST_P(LauncherModuleEntry, OnlyARegularFileIsOpened) {
    test::LauncherFolder folder;
    folder.installRecordingChild();
    GetParam().make(folder.path());
    test::Process launcher(muzak, {muzak}, folder.options({}));
    auto result = waitAtMost(launcher, 30s);
    EXPECT_TRUE(result.exitedWith(0));
    EXPECT_EQ(result.out + result.err, "");
    EXPECT_EQ(folder.childRan(), GetParam().opens);
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Entries, LauncherModuleEntry,
    ::testing::Values(
        ModuleEntry{"Fifo", [](const fs::path& d) { ASSERT_EQ(mkfifo((d / "muzak.pcx").c_str(), 0600), 0); },
                    false},
        ModuleEntry{"Directory", [](const fs::path& d) { fs::create_directory(d / "muzak.pcx"); }, false},
        ModuleEntry{"LinkToADevice",
                    [](const fs::path& d) { fs::create_symlink("/dev/zero", d / "muzak.pcx"); }, false},
        ModuleEntry{"LinkToAModule",
                    [](const fs::path& d) {
                        writeBytes(d / "song.s3m", test::demoModule());
                        fs::create_symlink("song.s3m", d / "muzak.pcx");
                    },
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

struct ChildEnd {
    const char* name;
    std::string variable;
};

class LauncherChildEnd : public ::testing::TestWithParam<ChildEnd> {};

TEST_P(LauncherChildEnd, LauncherExitsZeroWhateverTheChildDid) {
    test::LauncherFolder folder;
    folder.writeModule(test::demoModule());
    folder.installRecordingChild();
    auto result = folder.runLauncher({}, {GetParam().variable});
    EXPECT_TRUE(folder.childRan());
    EXPECT_TRUE(result.exitedWith(0));
    EXPECT_EQ(result.out + result.err, "");
}

INSTANTIATE_TEST_SUITE_P(Ends, LauncherChildEnd,
                         ::testing::Values(ChildEnd{"ExitOne", "CHILD_EXIT=1"},
                                           ChildEnd{"Exit255", "CHILD_EXIT=255"},
                                           ChildEnd{"Killed", "CHILD_SIGNAL=9"},
                                           ChildEnd{"Aborted", "CHILD_SIGNAL=6"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Launcher, WithoutTheModuleTheChildIsNotRun) {
    test::LauncherFolder folder;
    folder.installRecordingChild();
    auto result = folder.runLauncher({"a"});
    EXPECT_TRUE(result.exitedWith(0));
    EXPECT_FALSE(folder.childRan());
    EXPECT_EQ(result.out + result.err, "");
}

struct BadChild {
    const char* name;
    const char* contents;  // nullptr: no main.pcx at all
    bool executable;
};

class LauncherBadChild : public ::testing::TestWithParam<BadChild> {};

TEST_P(LauncherBadChild, MusicStillStartsFadesAndExitsZero) {
    test::LauncherFolder folder;
    folder.writeModule(test::demoModule());
    if (GetParam().contents) folder.writeFile("main.pcx", GetParam().contents, GetParam().executable);
    auto result = folder.runLauncher({"a"});
    EXPECT_TRUE(result.exitedWith(0));
    EXPECT_EQ(result.out + result.err, "");
}

INSTANTIATE_TEST_SUITE_P(Children, LauncherBadChild,
                         ::testing::Values(BadChild{"Missing", nullptr, false},
                                           BadChild{"NotExecutable", "#!/bin/sh\nexit 3\n", false},
                                           BadChild{"NoFormat", "\x01\x02garbage", true}),
                         [](const auto& info) { return std::string(info.param.name); });

enum class Driver { Disk, Dummy, None };

// The sound output as SDL's disk driver (real bytes to a file), its dummy
// driver (a device that takes them away), or none that opens.
std::vector<std::string> driverEnvironment(Driver driver, const test::LauncherFolder& folder) {
    switch (driver) {
    case Driver::Disk:
        return {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + (folder.path() / "sound.raw").string()};
    case Driver::Dummy: return {"SDL_AUDIODRIVER=dummy"};
    case Driver::None: return {"SDL_AUDIODRIVER=muzak-no-such-driver"};
    }
    return {};
}

std::string driverName(Driver driver) {
    return driver == Driver::Disk ? "Disk" : driver == Driver::Dummy ? "Dummy" : "None";
}

std::string signalName(int signal) {
    switch (signal) {
    case SIGTERM: return "Term";
    case SIGHUP: return "Hup";
    case SIGINT: return "Int";
    case SIGQUIT: return "Quit";
    case SIGUSR1: return "Usr1";
    case SIGALRM: return "Alrm";
    }
    return std::to_string(signal);
}

bool processGone(int pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// Polls until `condition` holds or `limit` has passed; whether it held.
bool within(std::chrono::milliseconds limit, const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The launcher in a process group of its own, as a shell's job.
struct RunningLauncher {
    RunningLauncher(test::LauncherFolder& folder, Driver driver, std::vector<std::string> env)
        : process(muzak, {muzak}, [&] {
              auto options = folder.options(env);
              for (auto& entry : driverEnvironment(driver, folder)) options.env.push_back(entry);
              options.newProcessGroup = true;
              return options;
          }()) {}
    test::Process process;
};

enum class Sender { Launcher, Group };

struct SignalCase {
    int signal;
    Driver driver;
    Sender sender;
};

std::string caseName(const SignalCase& c) {
    return signalName(c.signal) + driverName(c.driver) +
           (c.sender == Sender::Launcher ? "ToTheLauncher" : "ToTheGroup");
}

class LauncherSignalDuringTheChild : public ::testing::TestWithParam<SignalCase> {};

// While the child runs, SIGTERM, SIGHUP and the other signals that end a
// process by default, when they reach the launcher, are passed on to the
// child; Ctrl-C and Ctrl-\ from the terminal reach the whole group
// and the launcher ignores them. Either way the child ends on the signal and
// the launcher reaps it, fades out and exits 0.
TEST_P(LauncherSignalDuringTheChild, EndsTheChildAndTheLauncherFadesOut) {
    const SignalCase& c = GetParam();
    test::LauncherFolder folder;
    folder.writeModule(test::demoModule());
    folder.installRecordingChild();
    RunningLauncher launcher(folder, c.driver, {"CHILD_SLEEP_MS=20000"});
    ASSERT_TRUE(within(10s, [&] { return folder.childRan(); }));
    int child = folder.record().pid;
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(100ms);
    pid_t to = c.sender == Sender::Launcher ? launcher.process.pid() : -launcher.process.pid();
    ASSERT_EQ(kill(to, c.signal), 0);
    bool childEnded = within(10s, [&] { return processGone(child); });
    auto ended = std::chrono::steady_clock::now();
    auto result = waitAtMost(launcher.process, 30s);
    EXPECT_TRUE(childEnded) << "the child ended on the signal rather than after its sleep";
    EXPECT_TRUE(result.exitedWith(0)) << "wait status " << result.status;
    EXPECT_EQ(result.out + result.err, "");
    EXPECT_GT(std::chrono::steady_clock::now() - ended, 500ms) << "the fade ran after the child ended";
}

std::vector<SignalCase> duringTheChild() {
    std::vector<SignalCase> cases;
    for (Driver driver : {Driver::Disk, Driver::Dummy, Driver::None}) {
        for (int signal : {SIGTERM, SIGHUP})
            for (Sender sender : {Sender::Launcher, Sender::Group}) cases.push_back({signal, driver, sender});
        for (int signal : {SIGUSR1, SIGALRM}) cases.push_back({signal, driver, Sender::Launcher});
        for (int signal : {SIGINT, SIGQUIT}) cases.push_back({signal, driver, Sender::Group});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Signals, LauncherSignalDuringTheChild, ::testing::ValuesIn(duringTheChild()),
                         [](const auto& info) { return caseName(info.param); });

class LauncherSignalWithoutAChild : public ::testing::TestWithParam<SignalCase> {};

// After the child has ended, during the fade, a signal ends the launcher at
// once by its default action: nothing is left running.
TEST_P(LauncherSignalWithoutAChild, AfterTheChildEndsTheLauncherAtOnce) {
    const SignalCase& c = GetParam();
    test::LauncherFolder folder;
    folder.writeModule(test::demoModule());
    folder.installRecordingChild();
    RunningLauncher launcher(folder, c.driver, {});
    ASSERT_TRUE(within(10s, [&] { return folder.childRan(); }));
    int child = folder.record().pid;
    ASSERT_TRUE(within(10s, [&] { return processGone(child); }));  // reaped: the fade has begun
    ASSERT_EQ(kill(launcher.process.pid(), c.signal), 0);
    auto result = waitAtMost(launcher.process, 10s);
    EXPECT_TRUE(WIFSIGNALED(result.status) && WTERMSIG(result.status) == c.signal)
        << "wait status " << result.status;
    EXPECT_EQ(result.out + result.err, "");
}

std::vector<SignalCase> afterTheChild() {
    std::vector<SignalCase> cases;
    for (Driver driver : {Driver::Disk, Driver::Dummy, Driver::None})
        for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGUSR1}) cases.push_back({signal, driver, Sender::Launcher});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Signals, LauncherSignalWithoutAChild, ::testing::ValuesIn(afterTheChild()),
                         [](const auto& info) { return caseName(info.param); });

class LauncherSignalBeforeTheChild : public ::testing::TestWithParam<int> {};

// Before the child starts: the disk driver's output is a FIFO without a
// reader, so opening the sound device holds the launcher there, after the
// module is loaded and before the child can run. A signal ends it at once by
// its default action, and the child never runs.
TEST_P(LauncherSignalBeforeTheChild, EndsTheLauncherAtOnce) {
    test::LauncherFolder folder;
    folder.writeModule(test::demoModule());
    folder.installRecordingChild();
    ASSERT_EQ(mkfifo((folder.path() / "sound.raw").c_str(), 0600), 0);
    RunningLauncher launcher(folder, Driver::Disk, {});
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(kill(launcher.process.pid(), GetParam()), 0);
    auto result = waitAtMost(launcher.process, 10s);
    EXPECT_TRUE(WIFSIGNALED(result.status) && WTERMSIG(result.status) == GetParam())
        << "wait status " << result.status;
    EXPECT_EQ(result.out + result.err, "");
    EXPECT_FALSE(folder.childRan());
}

INSTANTIATE_TEST_SUITE_P(Signals, LauncherSignalBeforeTheChild, ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGUSR1),
                         [](const auto& info) { return signalName(info.param); });

uint64_t maskOf(std::initializer_list<int> signals) {
    uint64_t mask = 0;
    for (int signal : signals) mask |= uint64_t(1) << (signal - 1);
    return mask;
}

struct Disposition {
    const char* name;
    std::vector<std::string> envOptions;  // how env(1) starts the launcher
    uint64_t ignoredInTheChild;           // of INT, QUIT, TERM and HUP
};

class LauncherChildSignals : public ::testing::TestWithParam<Disposition> {};

// The child gets the four signals with their default action and blocks
// none, unless the launcher was started with one ignored (nohup, a
// background job): that one stays ignored.
TEST_P(LauncherChildSignals, ReachTheChildAsTheLauncherGotThem) {
    test::LauncherFolder folder;
    folder.writeModule(test::demoModule());
    folder.installRecordingChild();
    std::vector<std::string> args = {"env"};
    args.insert(args.end(), GetParam().envOptions.begin(), GetParam().envOptions.end());
    args.push_back(muzak);
    test::Process launcher("/usr/bin/env", args, folder.options({}));
    auto result = waitAtMost(launcher, 60s);
    EXPECT_TRUE(result.exitedWith(0));
    ASSERT_TRUE(folder.childRan());
    auto record = folder.record();
    EXPECT_EQ(record.ignoredSignals & maskOf({SIGINT, SIGQUIT, SIGTERM, SIGHUP}), GetParam().ignoredInTheChild);
    EXPECT_EQ(record.blockedSignals, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Dispositions, LauncherChildSignals,
    ::testing::Values(Disposition{"AsGiven", {"--default-signal=INT,QUIT,TERM,HUP"}, 0},
                      Disposition{"HangupIgnored", {"--ignore-signal=HUP"}, maskOf({SIGHUP})},
                      Disposition{"BackgroundJob", {"--ignore-signal=INT,QUIT"}, maskOf({SIGINT, SIGQUIT})}),
    [](const auto& info) { return std::string(info.param.name); });

struct DiagnosticCase {
    const char* name;
    std::function<void(test::LauncherFolder&)> setUp;
    std::vector<std::string> env;
    const char* expected;  // the whole of standard error, as a regular expression
};

class LauncherDiagnostics : public ::testing::TestWithParam<DiagnosticCase> {};

// Asked for with MUZAK_VERBOSE, the launcher says on standard error what
// went otherwise than planned, one line each; otherwise it says nothing.
TEST_P(LauncherDiagnostics, OneLineEachOnlyWhenAskedFor) {
    for (bool asked : {true, false}) {
        SCOPED_TRACE(asked ? "MUZAK_VERBOSE=1" : "MUZAK_VERBOSE=0");
        test::LauncherFolder folder;
        GetParam().setUp(folder);
        auto options = folder.options({asked ? "MUZAK_VERBOSE=1" : "MUZAK_VERBOSE=0"});
        options.env.insert(options.env.end(), GetParam().env.begin(), GetParam().env.end());
        test::Process launcher(muzak, {muzak}, options);
        auto result = waitAtMost(launcher, 60s);
        EXPECT_TRUE(result.exitedWith(0));
        EXPECT_EQ(result.out, "");
        if (asked)
            EXPECT_TRUE(std::regex_match(result.err, std::regex(GetParam().expected))) << result.err;
        else
            EXPECT_EQ(result.err, "");
    }
}

void moduleAndChild(test::LauncherFolder& folder) {
    folder.writeModule(test::demoModule());
    folder.installRecordingChild();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LauncherDiagnostics,
    ::testing::Values(
        DiagnosticCase{"AllWell", moduleAndChild, {}, ""},
        DiagnosticCase{"NoModule", [](auto& f) { f.installRecordingChild(); }, {},
                       "muzak: cannot open muzak.pcx: No such file or directory\n"
                       "muzak: main.pcx not run: no module\n"},
        DiagnosticCase{"ModuleIsADirectory",
                       [](auto& f) {
                           f.installRecordingChild();
                           fs::create_directory(f.path() / "muzak.pcx");
                       },
                       {},
                       "muzak: cannot open muzak.pcx: it is a directory\n"
                       "muzak: main.pcx not run: no module\n"},
        DiagnosticCase{"ModuleIsAFifo",
                       [](auto& f) {
                           f.installRecordingChild();
                           mkfifo((f.path() / "muzak.pcx").c_str(), 0600);
                       },
                       {},
                       "muzak: cannot open muzak.pcx: it is a FIFO\n"
                       "muzak: main.pcx not run: no module\n"},
        DiagnosticCase{"NotAnS3mModule",
                       [](auto& f) {
                           f.installRecordingChild();
                           f.writeFile("muzak.pcx", std::string(0x200, '\x10'), false);
                       },
                       {},
                       "muzak: muzak.pcx is not an S3M module \\(no SCRM signature\\): playing it as one\n"},
        DiagnosticCase{"NoChild", [](auto& f) { f.writeModule(test::demoModule()); }, {},
                       "muzak: cannot run main.pcx: No such file or directory\n"},
        DiagnosticCase{"ChildNotExecutable",
                       [](auto& f) {
                           f.writeModule(test::demoModule());
                           f.writeFile("main.pcx", "#!/bin/sh\nexit 3\n", false);
                       },
                       {},
                       "muzak: cannot run main.pcx: Permission denied\n"},
        DiagnosticCase{"ChildOfNoKnownFormat",
                       [](auto& f) {
                           f.writeModule(test::demoModule());
                           f.writeFile("main.pcx", "\x01\x02garbage", true);
                       },
                       {},
                       "muzak: cannot run main.pcx: Exec format error\n"},
        DiagnosticCase{"NoSoundDevice", moduleAndChild, {"SDL_AUDIODRIVER=muzak-no-such-driver"},
                       "muzak: no sound device \\([^\n]+\\): playing silently\n"},
        DiagnosticCase{"ChildExitStatus", moduleAndChild, {"CHILD_EXIT=3"},
                       "muzak: main.pcx exited with status 3\n"},
        DiagnosticCase{"ChildKilled", moduleAndChild, {"CHILD_SIGNAL=9"},
                       "muzak: main.pcx was killed by signal 9 \\(Killed\\)\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
