// What the tools promise beside their work: a version, manual pages and
// bash completion that know every option the program takes, and a launcher
// that asks the dynamic loader only for what it uses.
#include <gtest/gtest.h>

#include "audio/sound_formats.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "muzak_version.h"
#include "support/folder_test.h"
#include "support/play_fixture.h"
#include "support/process.h"
#include "tools/common/stem_name.h"

namespace {

const std::vector<std::string> tools = {"muzak-render", "muzak-play", "muzak-demo"};

std::string program(const std::string& name) { return std::string(MUZAK_BIN_DIR) + "/" + name; }

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The long and short options that a help text lists.
std::set<std::string> helpOptions(const std::string& help) {
    std::set<std::string> options;
    std::regex option(R"((?:^|[\s,\[])(--?[a-zA-Z][a-zA-Z0-9-]*))");
    for (std::sregex_iterator i(help.begin(), help.end(), option), end; i != end; ++i)
        options.insert((*i)[1]);
    return options;
}

// What bash completes for `tool -` with the project's completion loaded.
std::set<std::string> completedOptions(const std::string& tool) {
    std::string script = "source '" + std::string(MUZAK_SOURCE_DIR) + "/completion/muzak-tools.bash'\n" +
                         "f=$(complete -p " + tool + " | sed 's/.*-F \\([^ ]*\\) .*/\\1/')\n" +
                         "COMP_WORDS=(" + tool + " -); COMP_CWORD=1; $f\n" +
                         "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
    auto r = test::run("/bin/bash", {"bash", "-c", script});
    std::set<std::string> words;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) words.insert(line);
    return words;
}

TEST(Tools, EachPrintsItsNameAndTheProjectVersion) {
    for (const auto& tool : tools) {
        auto r = test::run(program(tool), {tool, "--version"});
        EXPECT_TRUE(r.exitedWith(0)) << tool;
        EXPECT_EQ(r.out, tool + " " + muzak::version + "\n") << tool;
    }
}

// A help, a version or a list that did not arrive (a full disk) is an
// error too.
TEST(Tools, StandardOutputThatCannotBeWrittenFails) {
    std::vector<std::pair<std::string, std::string>> runs = {{"muzak-play", "--list-devices"}};
    for (const auto& tool : tools)
        for (const char* option : {"--help", "--version"}) runs.push_back({tool, option});
    for (const auto& [tool, option] : runs) {
        auto r = test::run(program(tool), {tool, option},
                           {{}, {"SDL_AUDIODRIVER=disk"}, false, false, false, "/dev/full"});
        EXPECT_TRUE(r.exitedWith(1)) << tool << " " << option << ": " << r.status;
        EXPECT_EQ(r.err, tool + ": cannot write standard output: No space left on device\n") << tool << " " << option;
    }
}

// The options both players take are one definition: each wrong value is
// refused by both, with the same words.
TEST(Tools, SharedOptionsAreRefusedAlike) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    for (const auto& [args, says] : {
             Case{{"--seconds", "nan"}, "--seconds: 'nan' is not a number of seconds"},
             Case{{"--seconds", "inf"}, "--seconds: 'inf' is not a number of seconds"},
             Case{{"--seconds", "-1"}, "--seconds: '-1' is not a number of seconds"},
             Case{{"--seconds", "2s"}, "--seconds: '2s' is not a number of seconds"},
             Case{{"--gain", "nan"}, "--gain: 'nan' is not a number of decibels"},
             Case{{"--gain", "25"}, "--gain: '25' is not a number of decibels"},
             Case{{"--loops", "0"}, "--loops: '0' is not a number of passes from 1 to 1000"},
             Case{{"--bogus"}, "there is no option --bogus"},
             Case{{"--solo", ""}, "--solo: the list is empty"},
             Case{{"--mute", ""}, "--mute: the list is empty"},
             Case{{"--solo", ","}, "--solo: the list has an empty entry"},
             Case{{"--mute", "33"}, "--mute: '33' is not a channel"},
         })
        for (const std::string tool : {"muzak-render", "muzak-play"}) {
            std::vector<std::string> argv = {tool};
            argv.insert(argv.end(), args.begin(), args.end());
            argv.push_back("song.s3m");
            auto r = test::run(program(tool), argv);
            std::string shown = tool + " " + ::testing::PrintToString(args);
            EXPECT_TRUE(r.exitedWith(2)) << shown << ": " << r.status;
            EXPECT_EQ(r.err.rfind(tool + ": " + says, 0), 0u) << shown << ": " << r.err;
            EXPECT_TRUE(r.err.ends_with("; try " + tool + " --help\n")) << shown << ": " << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << shown << ": " << r.err;
        }
}

// A command line a tool cannot carry out is said in one line, in the
// project's words, with where --help tells more; exit status 2.
TEST(Tools, WrongCommandLinesPointToTheHelp) {
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    for (const auto& [args, says] : {
             Case{{"muzak-demo", "--bogus", "folder"}, "there is no option --bogus"},
             Case{{"muzak-demo"}, "FOLDER is required"},
             Case{{"muzak-demo", "a", "b"}, "one FOLDER only"},
             Case{{"muzak-render", "--bits", "20", "song.s3m"}, "--bits: '20' is not 16, 24 or 32"},
             Case{{"muzak-render", "a.s3m", "b.s3m"}, "one MODULE only"},
             Case{{"muzak-play"}, "MODULE is required"},
             Case{{"muzak-play", "--forever", "--loops", "2", "song.s3m"},
                  "--loops and --forever cannot be given together"},
         }) {
        auto r = test::run(program(args[0]), args);
        const std::string shown = ::testing::PrintToString(args);
        EXPECT_TRUE(r.exitedWith(2)) << shown << ": " << r.status;
        EXPECT_EQ(r.err, args[0] + ": " + says + "; try " + args[0] + " --help\n") << shown;
    }
}

class Formats : public test::FolderTest {
protected:
    Formats() : FolderTest("muzak-formats-") {}
};

// A module of another format is named by the signature it carries, and
// the line says what is played instead; by both tools alike.
TEST_F(Formats, OtherModulesAreNamed) {
    struct Case {
        std::size_t offset;
        std::string signature;
        const char* says;
    };
    for (const auto& [offset, signature, says] : {
             Case{0, "Extended Module: ", "is an XM module (FastTracker 2)"},
             Case{0, "IMPM", "is an IT module (Impulse Tracker)"},
             Case{1080, "M.K.", "is a MOD module (ProTracker)"},
             Case{1080, "16CH", "is a MOD module"},
             Case{0x14, "!Scream!", "is an STM module (Scream Tracker 2)"},
             Case{0, "RIFF\x10\x01\x01\x01WAVE", "is a WAV sound file"},
             Case{0, "plain words", "is not an S3M module"},
         }) {
        std::string bytes(2000, '\0');
        bytes.replace(offset, signature.size(), signature);
        std::ofstream(dir / "song.mod", std::ios::binary) << bytes;
        for (const std::string tool : {"muzak-render", "muzak-play"}) {
            auto r = test::run(program(tool), {tool, (dir / "song.mod").string()}, {dir, {"SDL_AUDIODRIVER=dummy"}, false});
            EXPECT_TRUE(r.exitedWith(1)) << tool << " " << says << ": " << r.status;
            EXPECT_EQ(r.err, tool + ": " + (dir / "song.mod").string() + " " + says +
                                 ": muzak plays only Scream Tracker 3 (S3M) modules\n");
        }
    }
}

// A stem's name: the channel and the instrument by number, which tell the
// stems apart, and the instrument's name as a file name takes it, where it
// has one.
TEST(StemNames, NumbersThenTheNameWhereItHasOne) {
    struct Case {
        int channel, instrument;
        const char* name;
        const char* file;
    };
    for (const auto& [channel, instrument, name, file] : {
             Case{1, 1, "Dark Predator -", "01-i01-Dark_Predator"},
             Case{3, 7, "EmptyChord.Minor", "03-i07-EmptyChord.Minor"},
             Case{12, 2, "", "12-i02"},
             Case{2, 5, "  ...  ", "02-i05"},
             Case{4, 99, "kick/snare\\hat", "04-i99-kick_snare_hat"},
         })
        EXPECT_EQ(tools::stemName(channel, instrument, name), file) << name;
}

class LongRun : public test::FolderTest {
protected:
    LongRun() : FolderTest("muzak-tools-") {}
};

// Started to outlive the terminal (nohup, here a shell's trap), a tool
// leaves the hang-up ignored: it plays on until something else ends it.
TEST_F(LongRun, AHangUpIgnoredFromTheStartStaysIgnored) {
    const std::string mod = module(test::shortSong()).string();
    const std::vector<std::vector<std::string>> runs = {
        {"muzak-render", "-q", "--seconds", "80000", "-o", "-", mod},
        {"muzak-play", "-q", "--forever", mod},
    };
    for (const auto& run : runs) {
        std::vector<std::string> args = {"sh", "-c", "trap '' HUP; exec \"$0\" \"$@\"", program(run[0])};
        args.insert(args.end(), run.begin() + 1, run.end());
        test::Process p("/bin/sh", args, {dir, {"SDL_AUDIODRIVER=dummy"}, false, false, false, "/dev/null"});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        kill(p.pid(), SIGHUP);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(p.pid(), SIGTERM);
        auto r = p.wait();
        bool endedByTerm = r.exitedWith(128 + SIGTERM) || (WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGTERM);
        EXPECT_TRUE(endedByTerm) << run[0] << ": " << r.status << " " << r.err;
    }
}

// An option added to a program and forgotten in its manual page or its
// completion, or a completion offering an option the program refuses.
TEST(Tools, ManualPageAndCompletionKnowEveryOptionOfTheHelp) {
    for (const auto& tool : tools) {
        auto help = test::run(program(tool), {tool, "--help"});
        ASSERT_TRUE(help.exitedWith(0)) << tool;
        auto options = helpOptions(help.out);
        ASSERT_TRUE(options.count("--version")) << tool << ": " << help.out;
        std::string page = readFile(std::string(MUZAK_SOURCE_DIR) + "/man/" + tool + ".1.in");
        ASSERT_FALSE(page.empty()) << tool;
        for (const auto& option : options) {
            std::string roff = std::regex_replace(option, std::regex("-"), "\\-");
            EXPECT_NE(page.find(roff), std::string::npos) << tool << ".1 lacks " << option;
        }
        EXPECT_EQ(completedOptions(tool), options) << tool;
    }
}

// The sound formats and depths of muzak-render's table, each in its manual
// page.
TEST(Tools, ManualPageNamesEverySoundFormatAndDepth) {
    std::string page = readFile(std::string(MUZAK_SOURCE_DIR) + "/man/muzak-render.1.in");
    for (const audio::SoundFormat& f : audio::soundFormats) {
        EXPECT_NE(page.find(f.name), std::string::npos) << f.name;
        for (const char* extension : f.extensions)
            if (extension) EXPECT_NE(page.find(std::string(".B ") + extension), std::string::npos) << extension;
    }
    for (const audio::DepthName& d : audio::depths)
        EXPECT_NE(page.find(std::string(".B ") + d.option + "\n(" + d.words), std::string::npos) << d.words;
}

class Demo : public test::FolderTest {
protected:
    Demo() : FolderTest("muzak-demo-") {}
};

// The demo written again where its files were made links (to a song, to a
// program, as the README shows): the links give way to the demo's files and
// what they led to stays as it was.
TEST_F(Demo, ReplacesLinksInsteadOfWritingThroughThem) {
    namespace fs = std::filesystem;
    const fs::path folder = dir / "demo";
    fs::create_directory(folder);
    for (const char* target : {"song.s3m", "program"}) std::ofstream(dir / target) << "kept";
    fs::create_symlink(dir / "song.s3m", folder / "muzak.pcx");
    fs::create_symlink(dir / "program", folder / "main.pcx");
    auto r = test::run(program("muzak-demo"), {"muzak-demo", folder.string()});
    ASSERT_TRUE(r.exitedWith(0)) << r.err;
    for (const char* target : {"song.s3m", "program"}) {
        std::ifstream in(dir / target);
        EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == "kept") << target << " written over";
        EXPECT_EQ(fs::status(dir / target).permissions() & fs::perms::owner_exec, fs::perms::none) << target;
    }
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "muzak.pcx")));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "main.pcx")));
    EXPECT_EQ(::access((folder / "main.pcx").c_str(), X_OK), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 2) << "a file left beside them";
}

// The launcher records only the libraries it calls: the sound device's and
// the C and C++ runtime (and a sanitizer's), no sound-file or rate library.
TEST(Tools, LauncherNeedsOnlyTheSoundDeviceAndTheRuntime) {
    auto r = test::run("/usr/bin/readelf", {"readelf", "-d", program("muzak")});
    ASSERT_TRUE(r.exitedWith(0)) << r.err;
    std::regex needed(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
    // The dynamic loader is named itself where the runtime is linked in
    // (the unwinder asks it for the program's frames).
    std::regex allowed(R"(lib(SDL2-2\.0|stdc\+\+|m|gcc_s|c|dl|pthread|asan|ubsan|tsan)\.so.*|ld-linux-x86-64\.so\.2)");
    int count = 0;
    for (std::sregex_iterator i(r.out.begin(), r.out.end(), needed), end; i != end; ++i, ++count) {
        std::string library = (*i)[1];
        EXPECT_TRUE(std::regex_match(library, allowed)) << "muzak needs " << library;
    }
    EXPECT_GT(count, 0) << r.out;
}

}  // namespace
