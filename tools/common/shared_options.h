// The options that muzak-play and muzak-render both take, defined once so
// that the two cannot come to take them differently: the module, how much
// of the song plays, where it begins and how it ends, which channels are
// heard and how loud, and quiet.
// A tool adds these to its command line first, then its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/common/gain.h"
#include "tools/common/start_point.h"

namespace tools {

struct SharedOptions {
    std::vector<std::string> modules;  // one, unless a tool takes several
    const std::string& module() const { return modules.front(); }
    unsigned loops = 1;
    double seconds = 0;  // 0: whole passes
    bool noFade = false;
    bool quiet = false;
    std::string mute, solo;  // channel lists as given, checked while parsing
    tools::StartOptions start;  // --seek, --start
    double gainDb = 0;         // before the card's soft limit

    // The options as added, for a tool's own rules between them.
    CLI::Option* moduleOption = nullptr;
    CLI::Option* loopsOption = nullptr;
    CLI::Option* secondsOption = nullptr;
    CLI::Option* muteOption = nullptr;
    CLI::Option* soloOption = nullptr;

    // Bit c - 1 set when channel c is heard: every channel, or the soloed
    // ones, less the muted ones.
    uint32_t heardChannels() const;
    // A line for --solo and for --mute where it names channels that the
    // module does not play or the card has no voice for (see
    // unheardChannelsNote); none where it does not.
    std::vector<std::string> unheardChannelNotes(uint32_t played, unsigned voices) const;
};

// Adds them, and --version (the tool's name and the project's version).
void addSharedOptions(CLI::App& app, SharedOptions& options);

// A whole number from `low` to `high`; the error names `what` it is ("a
// number of passes").
CLI::Validator wholeRange(long low, long high, const std::string& what);

// One of `values`, as given; the error names them.
CLI::Validator oneOf(const std::vector<std::string>& values);

// The usage lines --help shows, each after the tool's name, for a tool
// that takes its arguments in more than one way.
void setUsage(CLI::App& app, std::vector<std::string> forms);

// Parses the command line. Returns the exit status when the tool is to end here: 0
// after --help or --version has been written to standard output (1 and a
// line on standard error when it could not be), 2 and a line on standard
// error for a command line that is wrong, in this project's words and
// pointing to --help.
std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv);

// A tool's error, "PROGRAM: message" on standard error; returns `code`.
int fail(const char* program, const std::string& message, int code = 1);
// A note on standard error that does not end the tool.
void warn(const char* program, const std::string& message);
// A command line that cannot be carried out: the message, where --help
// tells more, and exit status 2.
int usageError(const char* program, const std::string& message);

}  // namespace tools
