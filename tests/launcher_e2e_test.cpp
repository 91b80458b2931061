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

// Ctrl-C reaches the whole foreground group: it ends the child, and the
// launcher, which ignores it meanwhile, still fades out and exits 0.
TEST(Launcher, InterruptFromTheTerminalEndsTheChildNotTheLauncher) {
    test::LauncherFolder folder;
    folder.writeModule(test::demoModule());
    folder.installRecordingChild();
    auto options = folder.options({"CHILD_SLEEP_MS=20000"});
    options.newProcessGroup = true;
    test::Process launcher(std::string(MUZAK_BIN_DIR) + "/muzak",
                           {std::string(MUZAK_BIN_DIR) + "/muzak"}, options);
    auto started = std::chrono::steady_clock::now();
    while (!folder.childRan() && std::chrono::steady_clock::now() - started < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(folder.childRan());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(kill(-launcher.pid(), SIGINT), 0);
    auto result = launcher.wait();
    EXPECT_TRUE(result.exitedWith(0));
    EXPECT_EQ(result.out + result.err, "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15))
        << "the child ended on the interrupt rather than after its sleep";
}

}  // namespace
