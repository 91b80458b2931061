/*
 * Answers for each output of a render (sound, trace, stem, summary) with one line saying why it
 * must not be written, or with an empty string. The checks run in order and the first that applies
 * gives the answer, so a closed standard output is told before a clash with the module, and an
 * existing file comes last. The force flag is asked only at that last step, so it never lifts the
 * others.
 */
#include "tools/render/output_check.h"

#include <unistd.h>

#include <filesystem>

#include "tools/common/file_identity.h"

namespace render {

namespace {

std::string closedOutput(const char* what) {
    return std::string("standard output is closed: ") + what + " has nowhere to go";
}

}  // namespace

std::string outputRefusal(const Outputs& o, const tools::ModuleFile& file, const tools::StandardStreams& streams) {
    const bool trace = !o.trace.empty();
    if (o.sound == "-" && streams.outputClosed) return closedOutput("the sound (-o -)");
    if (o.trace == "-" && streams.outputClosed) return closedOutput("the trace (--trace -)");
    // With an error code the folder test does not throw: a path that cannot be examined counts as
    // no folder and goes on to the later checks.
    std::error_code unknown;
    if (o.sound != "-" && std::filesystem::is_directory(o.sound, unknown))
        return "-o " + o.sound + " is a folder: name a sound file (in it, as " +
               (std::filesystem::path(o.sound) / "song.wav").string() + ")";

    const std::string overModule = "will not write over the module " + o.module + ": ";
    if (file.sameFile(o.sound)) {
        // The user may never have typed this name, so the message says where it comes from.
        if (!o.soundNamed) return overModule + "it is the default output " + o.sound + " (name another with -o)";
        return overModule + (o.sound == "-" ? std::string("standard output is the module")
                                            : "-o " + o.sound + " is the module");
    }
    if (trace && file.sameFile(o.trace))
        return overModule + (o.trace == "-" ? std::string("standard output (--trace -) is the module")
                                            : "--trace " + o.trace + " is the module");

    if (trace && o.sound == "-" && o.trace == "-") return "the sound and the trace cannot both go to standard output";
    // Both being "-" was answered above, so when the sound is "-" the trace has a path, and the
    // message names that one.
    if (trace && tools::sameOutput(o.sound, o.trace))
        return "the sound and the trace would go into one file, " + (o.sound == "-" ? o.trace : o.sound) +
               " (name another with -o or --trace)";
    if (o.sound == "-" && isatty(STDOUT_FILENO))
        return "will not write a WAV stream to a terminal (redirect it, or use -o FILE)";

    if (!o.force && tools::replacesAFile(o.sound)) return o.sound + " exists (use --force to replace it)";
    if (!o.force && trace && tools::replacesAFile(o.trace))
        return "the trace file " + o.trace + " exists (use --force to replace it)";
    return {};
}

std::string stemRefusal(const Outputs& o, const tools::ModuleFile& file, const std::string& stem) {
    if (file.sameFile(stem)) return "will not write over the module " + o.module + ": the stem " + stem + " is the module";
    // An empty name means that output is not made, so it cannot clash. The pointer's address tells
    // which of the two it was, for the wording and the option to change.
    for (const std::string* other : {&o.sound, &o.trace})
        if (!other->empty() && tools::sameOutput(stem, *other))
            return "the stem " + stem + " would go into the file of the " + (other == &o.sound ? "sound" : "trace") +
                   " (name another with " + (other == &o.sound ? "-o" : "--trace") + " or --stems)";
    if (!o.force && tools::replacesAFile(stem)) return stem + " exists (use --force to replace it)";
    return {};
}

std::string summaryRefusal(const std::string& module, const tools::ModuleFile& file,
                           const tools::StandardStreams& streams) {
    if (streams.outputClosed) return closedOutput("the summary");
    if (file.sameFile("-")) return "will not write over the module " + module + ": standard output is the module";
    return {};
}

}  // namespace render
