// muzak end to end: the host launcher as a process, with a real child that
// records what it received.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "support/launcher_fixture.h"

namespace {

using Arguments = std::vector<std::string>;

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
