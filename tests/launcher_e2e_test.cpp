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

TEST(Launcher, ChildGetsTheEnvironment) {
    test::LauncherFolder folder;
    folder.writeModule(test::demoModule());
    folder.installRecordingChild();
    auto result = folder.runLauncher({"x"}, {"MUZAK_TEST_VALUE=a b=c"});
    EXPECT_TRUE(result.exitedWith(0));
    auto record = folder.record();
    EXPECT_NE(std::find(record.environment.begin(), record.environment.end(),
                        "MUZAK_TEST_VALUE=a b=c"),
              record.environment.end());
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

// "Term", "Vtalrm", "Rtmin", "RtminPlus1", "Rtmax".
std::string signalName(int signal) {
    if (signal == SIGRTMAX) return "Rtmax";
    if (signal >= SIGRTMIN) return signal == SIGRTMIN ? "Rtmin" : "RtminPlus" + std::to_string(signal - SIGRTMIN);
    std::string name = sigabbrev_np(signal);
    std::transform(name.begin() + 1, name.end(), name.begin() + 1, [](char c) { return char(std::tolower(c)); });
    return name;
}

std::string targetOf(int fd) {
    std::error_code error;
    auto target = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
    return error ? "" : target.string();
}

struct DescriptorCase {
    const char* name;
    Driver driver;
    std::vector<int> closed;  // of 0, 1 and 2, closed when the launcher starts
};

class LauncherChildDescriptors : public ::testing::TestWithParam<DescriptorCase> {};

// The child gets the launcher's standard input, output and error as the
// launcher got them, a closed one closed, and nothing else: not the module,
// not the disk driver's sound file, and neither of them in the place of a
// closed standard descriptor.
TEST_P(LauncherChildDescriptors, AreTheLaunchersStandardOnesOnly) {
    const DescriptorCase& c = GetParam();
    test::LauncherFolder folder;
    folder.writeModule(test::demoModule());
    folder.installRecordingChild();
    auto options = folder.options(driverEnvironment(c.driver, folder));
    auto closed = [&](int fd) { return std::find(c.closed.begin(), c.closed.end(), fd) != c.closed.end(); };
    options.closeStandardInput = closed(0);
    options.closeStandardOutput = closed(1);
    options.closeStandardError = closed(2);
    test::Process launcher(muzak, {muzak}, options);
    auto result = waitAtMost(launcher, 60s);
    EXPECT_TRUE(result.exitedWith(0));
    ASSERT_TRUE(folder.childRan());
    std::map<int, std::string> expected;
    for (int fd = 0; fd <= 2; ++fd)
        if (!closed(fd)) expected[fd] = "";
    if (expected.count(0)) expected[0] = targetOf(0);  // the test's own input
    std::map<int, std::string> got;
    for (const auto& entry : folder.record().openFiles) {  // "number target"
        auto blank = entry.find(' ');
        int fd = std::stoi(entry.substr(0, blank));
        got[fd] = entry.substr(blank + 1);
        if (fd != 0) got[fd] = got[fd].rfind("pipe:", 0) == 0 ? "" : got[fd];  // the launcher's pipes
    }
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, LauncherChildDescriptors,
                         ::testing::Values(DescriptorCase{"DummyAllOpen", Driver::Dummy, {}},
                                           DescriptorCase{"DiskAllOpen", Driver::Disk, {}},
                                           DescriptorCase{"DiskInputClosed", Driver::Disk, {0}},
                                           DescriptorCase{"DiskAllClosed", Driver::Disk, {0, 1, 2}}),
                         [](const auto& info) { return std::string(info.param.name); });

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

// A signal as the child logged it: number, whether the launcher sent it (or
// else the test itself), the value queued with it.
struct Delivery {
    int signal;
    bool fromTheLauncher;
    int value;
    auto operator<=>(const Delivery&) const = default;
};

std::vector<Delivery> deliveries(const fs::path& log, pid_t launcher) {
    std::vector<Delivery> found;
    std::ifstream in(log);
    int signal, sender, value;
    while (in >> signal >> sender >> value) found.push_back({signal, sender == launcher, value});
    std::sort(found.begin(), found.end());
    return found;
}

struct PassedOnCase {
    std::string name;
    Driver driver;
    std::vector<int> signals;                       // sent in this order
    std::function<void(pid_t launcher, int signal)> send;
    std::vector<Delivery> expected;                 // what the child gets, sorted
};

class LauncherSignalPassedOn : public ::testing::TestWithParam<PassedOnCase> {};

// While the child runs, each signal that would end the launcher reaches the
// child once, from the launcher, with the value queued with it; SIGPIPE is
// ignored. The launcher stays, and a SIGTERM after them all is passed on as
// well: the child ends, the launcher fades out and exits 0.
TEST_P(LauncherSignalPassedOn, ReachesTheChildOnceAndTheLauncherStays) {
    const PassedOnCase& c = GetParam();
    test::LauncherFolder folder;
    folder.writeModule(test::demoModule());
    folder.installRecordingChild();
    std::string counted;
    for (int signal : c.signals) counted += std::to_string(signal) + ",";
    RunningLauncher launcher(folder, c.driver, {"CHILD_SLEEP_MS=20000", "CHILD_COUNT_SIGNALS=" + counted});
    ASSERT_TRUE(within(10s, [&] { return folder.childRan(); }));
    int child = folder.record().pid;
    fs::path log = folder.recordFile().string() + ".signals";
    for (int signal : c.signals) c.send(launcher.process.pid(), signal);
    within(5s, [&] { return deliveries(log, launcher.process.pid()).size() >= c.expected.size(); });
    std::this_thread::sleep_for(200ms);  // time for any more to arrive
    EXPECT_EQ(deliveries(log, launcher.process.pid()), c.expected);
    EXPECT_FALSE(processGone(child));
    ASSERT_EQ(kill(launcher.process.pid(), SIGTERM), 0);
    EXPECT_TRUE(within(10s, [&] { return processGone(child); })) << "the later SIGTERM was passed on";
    auto result = waitAtMost(launcher.process, 30s);
    EXPECT_TRUE(result.exitedWith(0)) << "wait status " << result.status;
    EXPECT_EQ(result.out + result.err, "");
}

void toTheLauncher(pid_t launcher, int signal) { ASSERT_EQ(kill(launcher, signal), 0); }
void toTheGroup(pid_t launcher, int signal) { ASSERT_EQ(kill(-launcher, signal), 0); }

std::vector<PassedOnCase> passedOn() {
    std::vector<PassedOnCase> cases;
    auto once = [](int signal) { return std::vector<Delivery>{{signal, true, 0}}; };
    // Those that orphaned the child before (the faults only as another
    // process sends them).
    for (int signal : {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSTKFLT, SIGXCPU, SIGXFSZ,
                       SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS, SIGRTMIN, SIGRTMIN + 1, SIGRTMAX})
        cases.push_back({signalName(signal) + "Disk", Driver::Disk, {signal}, toTheLauncher, once(signal)});
    for (Driver driver : {Driver::Dummy, Driver::None})
        for (int signal : {SIGVTALRM, SIGRTMIN})
            cases.push_back({signalName(signal) + driverName(driver), driver, {signal}, toTheLauncher, once(signal)});
    for (Driver driver : {Driver::Disk, Driver::Dummy, Driver::None})
        cases.push_back({"Pipe" + driverName(driver) + "Ignored", driver, {SIGPIPE}, toTheLauncher, {}});
    cases.push_back({"RtminQueuedWithAValue", Driver::Disk, {SIGRTMIN},
                     [](pid_t launcher, int signal) { ASSERT_EQ(sigqueue(launcher, signal, sigval{77}), 0); },
                     {{SIGRTMIN, true, 77}}});
    cases.push_back({"TwoRealTimeAndAStandardOne", Driver::Disk, {SIGRTMAX, SIGRTMIN, SIGUSR2}, toTheLauncher,
                     {{SIGUSR2, true, 0}, {SIGRTMIN, true, 0}, {SIGRTMAX, true, 0}}});
    // A signal to the whole group reaches the child from its sender and once
    // more from the launcher, which cannot tell that the child has it. (A
    // real-time one is queued twice; a standard one still pending in the
    // child when the second comes is merged with it.)
    cases.push_back({"RtminToTheGroupTwice", Driver::Disk, {SIGRTMIN}, toTheGroup,
                     {{SIGRTMIN, false, 0}, {SIGRTMIN, true, 0}}});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Signals, LauncherSignalPassedOn, ::testing::ValuesIn(passedOn()),
                         [](const auto& info) { return info.param.name; });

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
        for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGUSR1, SIGPIPE, SIGVTALRM, SIGRTMIN})
            cases.push_back({signal, driver, Sender::Launcher});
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

INSTANTIATE_TEST_SUITE_P(Signals, LauncherSignalBeforeTheChild, ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGUSR1, SIGPIPE, SIGVTALRM,
                                                                          SIGRTMIN, SIGRTMAX),
                         [](const auto& info) { return signalName(info.param); });

uint64_t maskOf(std::initializer_list<int> signals) {
    uint64_t mask = 0;
    for (int signal : signals) mask |= uint64_t(1) << (signal - 1);
    return mask;
}

// Runs its arguments with every signal at its default, 32 and 33 too, as a
// shell starts a program (the tests' posix_spawn leaves those two ignored).
const std::string atDefault = std::string(MUZAK_TEST_BIN_DIR) + "/at_default";

struct Disposition {
    const char* name;
    std::vector<std::string> envOptions;  // how env(1) starts the launcher
    bool asAShellStartsIt;                // every signal at its default, else 32 and 33 ignored
    uint64_t ignoredInTheChild;           // of INT, QUIT, TERM, HUP, PIPE, 32 and 33
    uint64_t blockedInTheChild;
};

class LauncherChildSignals : public ::testing::TestWithParam<Disposition> {};

// The child gets every signal with its default action and blocks none,
// unless the launcher was started with one ignored (nohup, a background
// job, 32 and 33 under posix_spawn) or blocked: that one stays so.
TEST_P(LauncherChildSignals, ReachTheChildAsTheLauncherGotThem) {
    test::LauncherFolder folder;
    folder.writeModule(test::demoModule());
    folder.installRecordingChild();
    std::vector<std::string> args = {"env"};
    if (GetParam().asAShellStartsIt) args = {atDefault, "/usr/bin/env"};
    args.insert(args.end(), GetParam().envOptions.begin(), GetParam().envOptions.end());
    args.push_back(muzak);
    test::Process launcher(GetParam().asAShellStartsIt ? atDefault : "/usr/bin/env", args, folder.options({}));
    auto result = waitAtMost(launcher, 60s);
    EXPECT_TRUE(result.exitedWith(0));
    ASSERT_TRUE(folder.childRan());
    auto record = folder.record();
    EXPECT_EQ(record.ignoredSignals & maskOf({SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, 32, 33}),
              GetParam().ignoredInTheChild);
    EXPECT_EQ(record.blockedSignals, GetParam().blockedInTheChild);
}

INSTANTIATE_TEST_SUITE_P(
    Dispositions, LauncherChildSignals,
    ::testing::Values(Disposition{"AsGiven", {"--default-signal=INT,QUIT,TERM,HUP,PIPE"}, true, 0, 0},
                      Disposition{"ThirtyTwoAndThirtyThreeIgnored", {}, false, maskOf({32, 33}), 0},
                      Disposition{"HangupIgnored", {"--ignore-signal=HUP"}, true, maskOf({SIGHUP}), 0},
                      Disposition{"BackgroundJob", {"--ignore-signal=INT,QUIT"}, true, maskOf({SIGINT, SIGQUIT}), 0},
                      Disposition{"PipeIgnored", {"--ignore-signal=PIPE"}, true, maskOf({SIGPIPE}), 0},
                      Disposition{"TermAndRtminBlocked", {"--block-signal=TERM,RTMIN"}, true, 0,
                                  maskOf({SIGTERM, SIGRTMIN})}),
    [](const auto& info) { return std::string(info.param.name); });

class LauncherEndsWithTheChild : public ::testing::TestWithParam<int> {};

// What the relay cannot take may end the launcher while the child runs:
// SIGKILL, and 32 and 33, which the C library keeps for itself (where it
// has taken one with a handler of its own, the launcher goes on, and the
// SIGTERM after it ends the pair as usual). The child is tied to the
// launcher's end and goes with it, never left running on its own.
TEST_P(LauncherEndsWithTheChild, NoSignalLeavesTheChildRunning) {
    const int signal = GetParam();
    test::LauncherFolder folder;
    folder.writeModule(test::demoModule());
    folder.installRecordingChild();
    auto options = folder.options({"CHILD_SLEEP_MS=20000"});
    options.newProcessGroup = true;
    test::Process launcher(atDefault, {atDefault, muzak}, options);
    ASSERT_TRUE(within(10s, [&] { return folder.childRan(); }));
    int child = folder.record().pid;
    ASSERT_GT(child, 0);
    ASSERT_EQ(kill(launcher.pid(), signal), 0);
    std::this_thread::sleep_for(300ms);
    kill(launcher.pid(), SIGTERM);  // a launcher that has ended, not yet waited for, takes no signal
    auto result = waitAtMost(launcher, 30s);
    EXPECT_TRUE((WIFSIGNALED(result.status) && WTERMSIG(result.status) == signal) || result.exitedWith(0))
        << "wait status " << result.status;
    if (signal == SIGKILL) EXPECT_TRUE(WIFSIGNALED(result.status)) << "wait status " << result.status;
    // Its parent gone, the child is reaped by whichever process takes it
    // (or stays a zombie, where that is one that does not reap).
    auto ended = [&] {
        std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
        std::string pid, command, state;
        return !(stat >> pid >> command >> state) || state == "Z";
    };
    EXPECT_TRUE(within(2s, ended)) << "the child outlived the launcher";
    kill(child, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Signals, LauncherEndsWithTheChild, ::testing::Values(32, 33, SIGKILL),
                         [](const auto& info) { return info.param == SIGKILL ? std::string("Kill")
                                                                              : "Signal" + std::to_string(info.param); });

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
        // 1,000 bytes short: of the last sample's, which plays them as silence.
        DiagnosticCase{"ModuleCutShort",
                       [](auto& f) {
                           f.installRecordingChild();
                           std::vector<uint8_t> module = test::demoModule();
                           module.resize(module.size() - 1000);
                           f.writeModule(module);
                       },
                       {},
                       "muzak: muzak.pcx: the file ends at byte [0-9,]+, inside sample [0-9]+'s data: 1 sample cut, "
                       "1,000 bytes played as silence\n"},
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

struct UnreadCase {
    const char* name;
    std::function<void(test::LauncherFolder&)> setUp;
    std::vector<std::string> env;
    bool termDuringTheChild;  // a SIGTERM, passed on with a line about it
};

class LauncherDiagnosticsNobodyReads : public ::testing::TestWithParam<UnreadCase> {};

// Standard error a pipe whose reader has gone: every line fails, before,
// while and after the child, and is dropped; the launcher goes on as ever.
TEST_P(LauncherDiagnosticsNobodyReads, AreDroppedSilently) {
    test::LauncherFolder folder;
    GetParam().setUp(folder);
    auto env = GetParam().env;
    env.push_back("MUZAK_VERBOSE=1");
    auto options = folder.options(env);
    options.unreadStandardError = true;
    options.newProcessGroup = true;
    test::Process launcher(muzak, {muzak}, options);
    if (GetParam().termDuringTheChild) {
        ASSERT_TRUE(within(10s, [&] { return folder.childRan(); }));
        ASSERT_EQ(kill(launcher.pid(), SIGTERM), 0);
    }
    auto result = waitAtMost(launcher, 60s);
    EXPECT_TRUE(result.exitedWith(0)) << "wait status " << result.status;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LauncherDiagnosticsNobodyReads,
    ::testing::Values(UnreadCase{"NoModule", [](auto& f) { f.installRecordingChild(); }, {}, false},
                      UnreadCase{"NoSoundDeviceAndChildExitStatus", moduleAndChild,
                                 {"SDL_AUDIODRIVER=muzak-no-such-driver", "CHILD_EXIT=3"}, false},
                      UnreadCase{"TermPassedOn", moduleAndChild, {"CHILD_SLEEP_MS=20000"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
