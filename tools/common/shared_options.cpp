/*
 * Defines the command line that the tools share and turns what goes wrong with it into their own
 * messages. addSharedOptions() binds options to fields of SharedOptions, which must therefore
 * outlive the parse, and attaches validators that refuse bad text while CLI11 parses.
 * parseCommandLine() runs the parse and turns CLI11's exceptions into an exit status, with
 * wordsFor() rewording the errors. Channel lists stay text in the fields; heardChannels() parses
 * them again into a bit mask afterwards, relying on the earlier check.
 */
#include "tools/common/shared_options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <charconv>
#include <memory>
#include <sstream>
#include <utility>

#include "muzak_version.h"
#include "tools/common/standard_streams.h"
#include "tools/common/channel_list.h"

namespace tools {

namespace {

// A number from `low` to `high` (in `unit`); NaN and the infinities are no
// amount at all, though a range check lets NaN through.
CLI::Validator finiteRange(double low, double high, const std::string& unit, const std::string& range) {
    // CLI11 takes an empty string from a validator as acceptance and other text as the error. The
    // bounds and texts are captured by value, since the validator runs after this function has
    // returned.
    return CLI::Validator(
        [=](std::string& text) {
            char* end = nullptr;
            double value = std::strtod(text.c_str(), &end);
            // strtod stops at the first character it cannot use, so its end must be the end of the
            // text: "12x" stops after two of three characters and is refused.
            bool number = !text.empty() && end == text.c_str() + text.size();
            return number && std::isfinite(value) && value >= low && value <= high
                       ? std::string()
                       : "'" + text + "' is not a number of " + unit + " from " + range;
        },
        "");
}

// A list as tools::parseChannelList takes it; an empty one is refused as any
// other list that names no channel.
CLI::Validator channelList() {
    return CLI::Validator(
        [](std::string& text) {
            if (text.empty()) return std::string("the list is empty (give channels as 1,3-5)");
            std::string error;
            return tools::parseChannelList(text, &error) ? std::string() : error;
        },
        "");
}

// The usage line as a tool gives it, in place of CLI11's.
class UsageFormatter : public CLI::Formatter {
public:
    explicit UsageFormatter(std::vector<std::string> forms) : forms_(std::move(forms)) {}
    std::string make_usage(const CLI::App* app, std::string name) const override {
        std::string usage = "Usage:";
        // Six spaces and the one before the name put later forms under the first, as "Usage: " is
        // seven characters wide.
        for (std::size_t i = 0; i < forms_.size(); ++i)
            usage += std::string(i ? "\n      " : "") + " " + name + " " + forms_[i];
        (void)app;
        return usage + "\n";
    }

private:
    std::vector<std::string> forms_;
};

// What CLI11 says of a wrong command line, in this project's words.
std::string wordsFor(const CLI::ParseError& e) {
    // The rewording below takes CLI11's messages apart by their punctuation, so it depends on
    // their exact shape. What follows the first ": " is kept in `after`, or the whole text where
    // there is none.
    std::string text = e.what();
    const std::string after = text.substr(text.find(": ") == std::string::npos ? 0 : text.find(": ") + 2);
    if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
        std::string first = after.substr(0, after.find(' '));
        if (!first.empty() && first[0] == '-') return "there is no option " + first;
        return "one MODULE only: " + first + " is one too many";
    }
    if (dynamic_cast<const CLI::ExcludesError*>(&e)) {
        // " excludes " is ten characters, hence the 10 below: "--seek excludes --start" becomes
        // "--seek and --start cannot be given together".
        std::size_t excludes = text.find(" excludes ");
        if (excludes != std::string::npos)
            return text.substr(0, excludes) + " and " + text.substr(excludes + 10) + " cannot be given together";
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
        std::string option = text.substr(0, text.find(':'));
        if (option.rfind("-", 0) == 0) return option + " needs a value";
        return "one " + option + " only";
    }
    if (dynamic_cast<const CLI::ConversionError*>(&e)) return "a value that is not a number: " + after;
    return text;
}

uint32_t channelsOf(const std::string& list) {
    std::string error;
    return tools::parseChannelList(list, &error).value_or(0);
}

}  // namespace

CLI::Validator wholeRange(long low, long high, const std::string& what) {
    return CLI::Validator(
        [=](std::string& text) {
            long value = 0;
            // from_chars takes no leading space or plus sign and reports overflow in `status`, so
            // " 5", "+5" and a number too big for long are refused along with "5x".
            auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
            bool number = !text.empty() && status == std::errc() && end == text.data() + text.size();
            return number && value >= low && value <= high ? std::string()
                                                           : "'" + text + "' is not " + what + " from " +
                                                                 std::to_string(low) + " to " + std::to_string(high);
        },
        "");
}

CLI::Validator oneOf(const std::vector<std::string>& values) {
    return CLI::Validator(
        [values](std::string& text) {
            std::string list;
            for (std::size_t i = 0; i < values.size(); ++i)
                list += (i == 0 ? "" : i + 1 == values.size() ? " or " : ", ") + values[i];
            return std::find(values.begin(), values.end(), text) != values.end() ? std::string()
                                                                                 : "'" + text + "' is not " + list;
        },
        "");
}

uint32_t SharedOptions::heardChannels() const {
    // Solo picks the starting set and mute then takes from it, so a channel in both is silent:
    // --solo 1,3-5 gives binary 11101, and --mute 3 clears bit 2 and leaves 11001. An option
    // pointer is null until the options have been added.
    uint32_t heard = soloOption && soloOption->count() ? channelsOf(solo) : UINT32_MAX;
    if (muteOption && muteOption->count()) heard &= ~channelsOf(mute);
    return heard;
}

std::vector<std::string> SharedOptions::unheardChannelNotes(uint32_t played, unsigned voices) const {
    std::vector<std::string> notes;
    for (auto [option, list] : {std::pair{"--solo", &solo}, std::pair{"--mute", &mute}})
        if (std::string note = unheardChannelsNote(option, *list, played, voices); !list->empty() && !note.empty())
            notes.push_back(note);
    return notes;
}

void addSharedOptions(CLI::App& app, SharedOptions& o) {
    app.set_version_flag("--version", app.get_name() + " " + muzak::version);
    o.moduleOption = app.add_option("MODULE", o.modules, "the S3M module")->type_name("FILE")->expected(1);
    o.loopsOption = app.add_option("--loops", o.loops,
                                   "play N passes of the song, then fade as the launcher does (default 1)")
                        ->check(wholeRange(1, 1000, "a number of passes"))
                        ->type_name("N");
    // 0 is the field's mark for whole passes and cannot be asked for, as the range begins at
    // 0.001. loopsOption must exist by now for excludes() to name it.
    o.secondsOption = app.add_option("--seconds", o.seconds, "play S seconds instead (0.001 to 86400), then fade")
                          ->check(finiteRange(0.001, 86400, "seconds", "0.001 to 86400"))
                          ->type_name("S")
                          ->excludes(o.loopsOption);
    app.add_flag("--no-fade", o.noFade, "end without the fade");
    o.muteOption = app.add_option("--mute", o.mute, "leave channels out of the mix, as 1,3-5 (numbered from 1)")
                       ->check(channelList())
                       ->type_name("LIST");
    o.soloOption =
        app.add_option("--solo", o.solo, "hear only these channels, as 1,3-5")->check(channelList())->type_name("LIST");
    tools::addStartOptions(app, o.start);
    // The range stands in words in the help and the error as well as in gain.h; all have to change
    // together.
    app.add_option("--gain", o.gainDb, "raise or lower the output by DB decibels (-60 to 24) before the card's soft limit")
        ->check(finiteRange(minGainDb, maxGainDb, "decibels", "-60 to 24"))
        ->type_name("DB");
    app.add_flag("-q,--quiet", o.quiet, "no progress display or status line");
}

void setUsage(CLI::App& app, std::vector<std::string> forms) {
    app.formatter(std::make_shared<UsageFormatter>(std::move(forms)));
}

int fail(const char* program, const std::string& message, int code) {
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
    return code;
}

void warn(const char* program, const std::string& message) { std::fprintf(stderr, "%s: %s\n", program, message.c_str()); }

int usageError(const char* program, const std::string& message) {
    return fail(program, message + "; try " + program + " --help", 2);
}

std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv) {
    const std::string program = app.get_name();
    try {
        app.parse(argc, argv);
        return std::nullopt;
    } catch (const CLI::ParseError& e) {
        // CLI11 reports --help and --version by exception too, with exit code 0.
        if (e.get_exit_code() != 0) return usageError(program.c_str(), wordsFor(e));
        // --help or --version.
        std::ostringstream out, err;
        // The text goes to a string first, not to std::cout, so that writeStandardOutput() can
        // notice a failed write and give the reason.
        app.exit(e, out, err);
        std::string error;
        if (writeStandardOutput(out.str(), &error)) return 0;
        std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
        return 1;
    }
}

}  // namespace tools
