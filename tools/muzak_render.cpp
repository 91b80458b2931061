// muzak-render: plays a module with the launcher's own player on the
// emulated PC in virtual time and writes the card's output to a sound file.
// The same module and options always give the same file.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "audio/sound_file.h"
#include "audio/stop_request.h"
#include "muzak_version.h"
#include "platform/host/playback.h"
#include "tools/render/compatibility.h"
#include "tools/render/info_report.h"
#include "tools/render/module_file.h"
#include "tools/render/module_info.h"
#include "tools/render/progress.h"
#include "tools/render/song_scan.h"
#include "tools/render/sound_output.h"

namespace {

// The fade: 64 display retraces at 70 Hz, and a retrace's worth to spare.
constexpr double fadeSecondsAtMost = 65 / 70.0;
// Past this, a plain WAV file's 32-bit sizes no longer hold the data.
constexpr uint64_t wavDataLimit = 0xFFFFFFFFull - 36;

int fail(const std::string& message, int code = 1) {
    std::fprintf(stderr, "muzak-render: %s\n", message.c_str());
    return code;
}

// A trace line per port access: frame, main|irq, in|out, width, port, value.
host::TraceListener traceTo(FILE* file) {
    return [file](const host::TraceEvent& e) {
        if (e.kind == host::TraceEvent::Kind::Dos) return;
        std::fputs(host::formatTimedEvent(e).c_str(), file);
        std::fputc('\n', file);
    };
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Renders an S3M module with muzak's player and its emulated GF1 card.", "muzak-render"};
    app.set_version_flag("--version", std::string("muzak-render ") + muzak::version);
    std::string module, output, tracePath;
    unsigned loops = 1;
    double seconds = 0;
    int rate = 0;
    bool noFade = false, info = false, json = false, quiet = false;
    app.add_option("MODULE", module, "the S3M module")->required()->type_name("FILE");
    app.add_option("-o,--output", output,
                   "sound file by extension: .wav (16-bit PCM), .flac or .ogg; - for a WAV stream on standard "
                   "output; default MODULE with .wav")
        ->type_name("FILE");
    auto* loopsOption = app.add_option("--loops", loops,
                                       "play N passes of the song, then fade as the launcher does (default 1)")
                            ->check(CLI::Range(1u, 1000u))
                            ->type_name("N");
    app.add_option("--seconds", seconds, "play S seconds instead, then fade")
        ->check(CLI::Validator(
            [](const std::string& text) {
                double value = std::strtod(text.c_str(), nullptr);
                return std::isfinite(value) && value >= 0.001 && value <= 86400 ? std::string()
                                                                                  : "S must be from 0.001 to 86400";
            },
            "0.001..86400"))
        ->type_name("S")
        ->excludes(loopsOption);
    app.add_flag("--no-fade", noFade, "end without the fade");
    app.add_option("--rate", rate, "output rate in Hz (default the card's own, 41160)")
        ->check(CLI::Range(8000, 384000))
        ->type_name("HZ");
    app.add_option("--trace", tracePath, "write every port access to FILE: frame, main|irq, in|out, width, port, value")
        ->type_name("FILE");
    app.add_flag("--info", info,
                 "print what the module holds, the length of one pass and what plays otherwise than in the "
                 "tracker, and exit");
    app.add_flag("--json", json, "the same as --info, as one JSON object");
    app.add_flag("-q,--quiet", quiet, "no progress display");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);
        return fail(e.what(), 2);
    }

    std::string error;
    render::ModuleFile file;
    if (!file.read(module, &error)) return fail(error);
    if (!file.isS3m()) return fail(module + " is not an S3M module");

    if (info || json) {
        render::SongScan scan = render::scanSong(file, 1, true);
        render::ModuleInfo contents = render::readModuleInfo(file.bytes());
        auto findings = render::compatibilityReport(contents, scan);
        std::fputs((json ? render::infoJson(contents, scan, findings) : render::infoText(contents, scan, findings)).c_str(),
                   stdout);
        return std::fflush(stdout) == 0 ? 0 : fail("cannot write the summary");
    }

    // Everything that can be refused is refused before the first frame.
    if (output.empty()) output = std::filesystem::path(module).replace_extension(".wav").string();
    if (output != "-" && file.sameFile(output)) return fail("will not write over the module " + module + " (use -o)");
    if (output == "-" && isatty(1)) return fail("will not write a WAV stream to a terminal (redirect it, or use -o FILE)");
    if (!tracePath.empty() && file.sameFile(tracePath)) return fail("will not write the trace over the module");
    if (audio::SoundFileWriter::formatFor(output) == 0)
        return fail("cannot tell the sound format of " + output + " (use .wav, .flac or .ogg)");
    if (rate && !audio::SoundFileWriter::takesRate(output, rate, &error)) return fail(error);

    // The length, where the progress display or the file's header needs it
    // before the end: a WAV file that may pass 4 GiB is written as RF64.
    bool showProgress = !quiet && isatty(2);
    bool wav = (audio::SoundFileWriter::formatFor(output) & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV;
    auto bytesFor = [&](double musicSeconds) {
        return (musicSeconds + fadeSecondsAtMost) * (rate ? rate : 41160) * 4;
    };
    std::unique_ptr<render::SongScan> scan;
    if (seconds == 0 && (showProgress || (wav && bytesFor(render::longestPassSeconds * loops) > wavDataLimit)))
        scan = std::make_unique<render::SongScan>(render::scanSong(file, std::min(loops, 2u), false));

    std::unique_ptr<FILE, int (*)(FILE*)> trace(nullptr, std::fclose);
    bool traceIsOwnFile = false;  // a regular file at that name, not a link or a device: removed if cut short
    if (!tracePath.empty()) {
        struct stat before {};
        traceIsOwnFile = ::lstat(tracePath.c_str(), &before) != 0 || S_ISREG(before.st_mode);
        trace.reset(std::fopen(tracePath.c_str(), "w"));
        if (!trace) return fail("cannot write " + tracePath);
    }
    audio::catchStopSignals();
    host::Playback song(host::Playback::Options{trace ? traceTo(trace.get()) : host::TraceListener{}});
    if (!song.load(file.source(), &error)) return fail(module + ": " + error);
    song.start();
    const double cardRate = song.frameRate();
    uint64_t musicFrames = seconds > 0 ? uint64_t(std::llround(seconds * cardRate))
                           : scan      ? scan->musicFrames(loops)
                                       : uint64_t(render::longestPassSeconds * cardRate) * loops;
    bool lengthKnown = seconds > 0 || scan;
    uint64_t framesExpected = lengthKnown ? musicFrames + uint64_t(fadeSecondsAtMost * cardRate) : 0;

    render::SoundOutput out;
    if (!out.open(output, int(std::lround(cardRate)), rate ? rate : int(std::lround(cardRate)), framesExpected,
                  &error))
        return fail(error);

    // The music: whole passes, or exactly the frames of the seconds asked for.
    // The render stops early where the song ends, and at a signal.
    render::Progress progress(showProgress);
    const double total = lengthKnown ? double(musicFrames) / cardRate : 0;
    while (song.frames() < musicFrames && (seconds > 0 || song.passes() < loops) && !song.songEnded() &&
           out.ok() && !audio::stopRequested()) {
        song.advance(std::size_t(std::min<uint64_t>(musicFrames - song.frames(), 8192)), &out);
        progress.update(double(song.frames()) / cardRate, total);
    }
    song.flush();
    if (!noFade && out.ok() && !audio::stopRequested()) song.stop(&out);
    progress.finish();
    if (audio::stopRequested()) {
        out.discard();
        if (trace && traceIsOwnFile) {
            trace.reset();
            ::unlink(tracePath.c_str());
        }
        return fail("interrupted; " + (output == "-" ? std::string("the stream is cut short") : output + " removed"),
                    128 + audio::stopSignal());
    }
    if (trace && std::fflush(trace.get()) != 0) {
        out.discard();
        return fail("cannot write " + tracePath);
    }
    if (!out.ok() || !out.finish()) return fail(out.error());
    return 0;
}
