// muzak-render: plays a module with the launcher's own player on the
// emulated PC in virtual time and writes the card's output to a sound file.
// The same module and options always give the same file.
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "audio/output_file.h"
#include "audio/sound_file.h"
#include "audio/stop_request.h"
#include "platform/host/playback.h"
#include "tools/common/shared_options.h"
#include "tools/common/standard_streams.h"
#include "tools/render/compatibility.h"
#include "tools/render/info_report.h"
#include "tools/common/module_file.h"
#include "tools/render/module_info.h"
#include "tools/render/output_check.h"
#include "tools/render/progress.h"
#include "tools/render/song_scan.h"
#include "tools/render/sound_output.h"

namespace {

// The fade: 64 display retraces at 70 Hz, and a retrace's worth to spare.
constexpr double fadeSecondsAtMost = 65 / 70.0;
// Past this, a plain WAV file's 32-bit sizes no longer hold the data.
constexpr uint64_t wavDataLimit = 0xFFFFFFFFull - 36;

struct Options : tools::SharedOptions {
    std::string output, tracePath;
    bool outputNamed = false;  // -o given, not the default
    int rate = 0;              // 0: the card's own
    bool info = false, json = false, force = false;
};

int fail(const std::string& message, int code = 1) {
    std::fprintf(stderr, "muzak-render: %s\n", message.c_str());
    return code;
}

// --info, or with --json (which implies it) the same as one JSON object.
int showInfo(const Options& o, const tools::ModuleFile& file) {
    render::ScanRequest request;
    request.keepRows = true;
    render::SongScan scan;
    std::string error;
    if (!render::scanSong(file.source(), request, &scan, &error)) return fail(o.module + ": " + error);
    render::ModuleInfo contents = render::readModuleInfo(file.bytes());
    auto findings = render::compatibilityReport(contents, scan);
    bool written = tools::writeStandardOutput(o.json ? render::infoJson(contents, scan, findings, o.module)
                                                     : render::infoText(contents, scan, findings),
                                              &error);
    return written ? 0 : fail(error);
}

// What a render must not start on, as the reason; empty when it may.
std::string refusal(const Options& o, const tools::ModuleFile& file, const tools::StandardStreams& streams) {
    std::string reason = render::outputRefusal({o.module, o.output, o.outputNamed, o.tracePath, o.force}, file, streams);
    if (!reason.empty()) return reason;
    if (audio::SoundFileWriter::formatFor(o.output) == 0)
        return "cannot tell the sound format of " + o.output + " (use .wav, .flac or .ogg)";
    std::string error;
    if (o.rate && !audio::SoundFileWriter::takesRate(o.output, o.rate, &error)) return error;
    return {};
}

// The port trace: a line per access (frame, main|irq, in|out, width, port,
// value), to a file or standard output. The first write error stops the
// render; an unfinished trace is removed with the sound.
class TraceFile {
public:
    bool open(const std::string& path, bool replace) {
        if (path.empty()) return true;
        on_ = true;
        return file_.open(path, replace);
    }
    host::TraceListener listener() {
        if (!on_) return {};
        return [this](const host::TraceEvent& e) {
            if (e.kind == host::TraceEvent::Kind::Dos) return;
            std::string line = host::formatTimedEvent(e);
            line += '\n';
            file_.write(line.data(), line.size());
        };
    }
    bool ok() const { return file_.ok(); }
    const std::string& error() const { return file_.error(); }
    bool finish() { return !on_ || file_.close(); }
    // Removes the file (when it is one this created), also after finish().
    void discard() {
        if (on_) file_.discard();
    }

private:
    audio::OutputFile file_;
    bool on_ = false;
};

int renderSong(const Options& o, const tools::ModuleFile& file) {
    // The length, where the progress display or the file's header needs it
    // before the end: a WAV file that may pass 4 GiB is written as RF64.
    bool showProgress = !o.quiet && isatty(2);
    bool wav = (audio::SoundFileWriter::formatFor(o.output) & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV;
    double worstBytes = (render::longestPassSeconds * o.loops + fadeSecondsAtMost) * (o.rate ? o.rate : 41160) * 4;
    std::unique_ptr<render::SongScan> scan;
    if (o.seconds == 0 && (showProgress || (wav && worstBytes > wavDataLimit))) {
        scan = std::make_unique<render::SongScan>();
        render::ScanRequest request;
        request.passes = std::min(o.loops, 2u);
        render::scanSong(file.source(), request, scan.get());
    }

    TraceFile trace;
    if (!trace.open(o.tracePath, o.force)) return fail(trace.error());
    audio::catchStopSignals();
    // A reader that goes away is a write error as any other: the files of
    // the render are removed and it says so, instead of ending by SIGPIPE
    // with them half-written.
    std::signal(SIGPIPE, SIG_IGN);
    std::string error;
    host::Playback song(host::Playback::Options{trace.listener()});
    if (!song.load(file.source(), &error)) {
        trace.discard();
        return fail(o.module + ": " + error);
    }
    song.start();
    // Channel c plays on voice c - 1; a muted voice still takes every write.
    const uint32_t heard = o.heardChannels();
    for (int voice = 0; voice < 32; ++voice) song.machine().card().setMuted(voice, !(heard >> voice & 1));
    const double cardRate = song.frameRate();
    uint64_t musicFrames = o.seconds > 0 ? uint64_t(std::llround(o.seconds * cardRate))
                           : scan        ? scan->musicFrames(o.loops)
                                         : uint64_t(render::longestPassSeconds * cardRate) * o.loops;
    bool lengthKnown = o.seconds > 0 || scan;
    uint64_t framesExpected = lengthKnown ? musicFrames + uint64_t(fadeSecondsAtMost * cardRate) : 0;

    render::SoundOutput out;
    const int cardHz = int(std::lround(cardRate));
    if (!out.open(o.output, cardHz, o.rate ? o.rate : cardHz, framesExpected, &error, o.force)) {
        trace.discard();
        return fail(error);
    }

    // The music: whole passes, or exactly the frames of the seconds asked for.
    // The render stops early where the song ends, and at a signal.
    render::Progress progress(showProgress);
    const double total = lengthKnown ? double(musicFrames) / cardRate : 0;
    while (song.frames() < musicFrames && (o.seconds > 0 || song.passes() < o.loops) && !song.songEnded() &&
           out.ok() && trace.ok() && !audio::stopRequested()) {
        song.advance(std::size_t(std::min<uint64_t>(musicFrames - song.frames(), 8192)), &out);
        progress.update(double(song.frames()) / cardRate, total);
    }
    song.flush();
    if (!o.noFade && out.ok() && trace.ok() && !audio::stopRequested()) song.stop(&out);
    progress.finish();
    if (audio::stopRequested()) {
        out.discard();
        trace.discard();
        return fail("interrupted; " + (o.output == "-" ? std::string("the stream is cut short") : o.output + " removed"),
                    128 + audio::stopSignal());
    }
    // A write error of either ends both: neither file is left half-written.
    if (!trace.finish()) {
        trace.discard();
        out.discard();
        return fail(trace.error());
    }
    if (!out.ok() || !out.finish()) {
        trace.discard();
        return fail(out.error());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const tools::StandardStreams streams = tools::holdStandardDescriptors();
    tools::failWritesPastTheSizeLimit();
    CLI::App app{"Renders an S3M module with muzak's player and its emulated GF1 card.", "muzak-render"};
    Options o;
    tools::addSharedOptions(app, o);
    o.moduleOption->required();
    app.add_option("-o,--output", o.output,
                   "sound file by extension: .wav (16-bit PCM), .flac or .ogg; - for a WAV stream on standard "
                   "output; default MODULE with .wav")
        ->type_name("FILE");
    app.add_flag("--force", o.force, "replace an output file that exists (without it, one that exists is refused)");
    app.add_option("--rate", o.rate, "output rate in Hz (default the card's own, 41160)")
        ->check(CLI::Range(8000, 384000))
        ->type_name("HZ");
    app.add_option("--trace", o.tracePath,
                   "write every port access to FILE (- for standard output): frame, main|irq, in|out, width, port, "
                   "value")
        ->type_name("FILE");
    app.add_flag("--info", o.info,
                 "print what the module holds, the length of one pass and what plays otherwise than in the "
                 "tracker, and exit");
    app.add_flag("--json", o.json, "--info as one JSON object (implies --info)");
    if (auto status = tools::parseCommandLine(app, argc, argv)) return *status;

    std::string error;
    tools::ModuleFile file;
    if (!file.read(o.module, &error)) return fail(error);
    if (!file.isS3m()) return fail(o.module + " is not an S3M module");
    if (o.info || o.json) {
        if (std::string reason = render::summaryRefusal(o.module, file, streams); !reason.empty()) return fail(reason);
        return showInfo(o, file);
    }

    // Everything that can be refused is refused before the first frame.
    o.outputNamed = !o.output.empty();
    if (!o.outputNamed) o.output = std::filesystem::path(o.module).replace_extension(".wav").string();
    if (std::string reason = refusal(o, file, streams); !reason.empty()) return fail(reason);
    return renderSong(o, file);
}
