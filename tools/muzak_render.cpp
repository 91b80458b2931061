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
#include "platform/host/playback.h"
#include "tools/common/shared_options.h"
#include "tools/common/standard_streams.h"
#include "tools/render/compatibility.h"
#include "tools/render/info_report.h"
#include "tools/common/module_file.h"
#include "tools/render/module_info.h"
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
    int rate = 0;  // 0: the card's own
    bool info = false, json = false;
};

int fail(const std::string& message, int code = 1) {
    std::fprintf(stderr, "muzak-render: %s\n", message.c_str());
    return code;
}

// --info and --json.
int showInfo(const tools::ModuleFile& file, bool json) {
    render::SongScan scan = render::scanSong(file, 1, true);
    render::ModuleInfo contents = render::readModuleInfo(file.bytes());
    auto findings = render::compatibilityReport(contents, scan);
    std::string error;
    bool written = tools::writeStandardOutput(
        json ? render::infoJson(contents, scan, findings) : render::infoText(contents, scan, findings), &error);
    return written ? 0 : fail(error);
}

// What a render must not start on, as the reason; empty when it may.
std::string refusal(const Options& o, const tools::ModuleFile& file) {
    if (o.output != "-" && file.sameFile(o.output)) return "will not write over the module " + o.module + " (use -o)";
    if (o.output == "-" && isatty(1)) return "will not write a WAV stream to a terminal (redirect it, or use -o FILE)";
    if (!o.tracePath.empty() && file.sameFile(o.tracePath)) return "will not write the trace over the module";
    if (audio::SoundFileWriter::formatFor(o.output) == 0)
        return "cannot tell the sound format of " + o.output + " (use .wav, .flac or .ogg)";
    std::string error;
    if (o.rate && !audio::SoundFileWriter::takesRate(o.output, o.rate, &error)) return error;
    return {};
}

// The port trace: a line per access (frame, main|irq, in|out, width, port,
// value), to a file that an interrupted render removes again when it was a
// plain file of that name.
class TraceFile {
public:
    bool open(const std::string& path) {
        struct stat before {};
        plainFile_ = ::lstat(path.c_str(), &before) != 0 || S_ISREG(before.st_mode);
        path_ = path;
        file_.reset(std::fopen(path.c_str(), "w"));
        return bool(file_);
    }
    host::TraceListener listener() {
        if (!file_) return {};
        return [file = file_.get()](const host::TraceEvent& e) {
            if (e.kind == host::TraceEvent::Kind::Dos) return;
            std::fputs(host::formatTimedEvent(e).c_str(), file);
            std::fputc('\n', file);
        };
    }
    bool finish() { return !file_ || std::fflush(file_.get()) == 0; }
    void discard() {
        if (!file_) return;
        file_.reset();
        if (plainFile_) ::unlink(path_.c_str());
    }

private:
    std::unique_ptr<FILE, int (*)(FILE*)> file_{nullptr, std::fclose};
    std::string path_;
    bool plainFile_ = false;
};

int renderSong(const Options& o, const tools::ModuleFile& file) {
    // The length, where the progress display or the file's header needs it
    // before the end: a WAV file that may pass 4 GiB is written as RF64.
    bool showProgress = !o.quiet && isatty(2);
    bool wav = (audio::SoundFileWriter::formatFor(o.output) & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV;
    double worstBytes = (render::longestPassSeconds * o.loops + fadeSecondsAtMost) * (o.rate ? o.rate : 41160) * 4;
    std::unique_ptr<render::SongScan> scan;
    if (o.seconds == 0 && (showProgress || (wav && worstBytes > wavDataLimit)))
        scan = std::make_unique<render::SongScan>(render::scanSong(file, std::min(o.loops, 2u), false));

    TraceFile trace;
    if (!o.tracePath.empty() && !trace.open(o.tracePath)) return fail("cannot write " + o.tracePath);
    audio::catchStopSignals();
    std::string error;
    host::Playback song(host::Playback::Options{trace.listener()});
    if (!song.load(file.source(), &error)) return fail(o.module + ": " + error);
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
    if (!out.open(o.output, cardHz, o.rate ? o.rate : cardHz, framesExpected, &error)) return fail(error);

    // The music: whole passes, or exactly the frames of the seconds asked for.
    // The render stops early where the song ends, and at a signal.
    render::Progress progress(showProgress);
    const double total = lengthKnown ? double(musicFrames) / cardRate : 0;
    while (song.frames() < musicFrames && (o.seconds > 0 || song.passes() < o.loops) && !song.songEnded() &&
           out.ok() && !audio::stopRequested()) {
        song.advance(std::size_t(std::min<uint64_t>(musicFrames - song.frames(), 8192)), &out);
        progress.update(double(song.frames()) / cardRate, total);
    }
    song.flush();
    if (!o.noFade && out.ok() && !audio::stopRequested()) song.stop(&out);
    progress.finish();
    if (audio::stopRequested()) {
        out.discard();
        trace.discard();
        return fail("interrupted; " + (o.output == "-" ? std::string("the stream is cut short") : o.output + " removed"),
                    128 + audio::stopSignal());
    }
    if (!trace.finish()) {
        out.discard();
        return fail("cannot write " + o.tracePath);
    }
    if (!out.ok() || !out.finish()) return fail(out.error());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    tools::holdStandardDescriptors();
    CLI::App app{"Renders an S3M module with muzak's player and its emulated GF1 card.", "muzak-render"};
    Options o;
    tools::addSharedOptions(app, o);
    o.moduleOption->required();
    app.add_option("-o,--output", o.output,
                   "sound file by extension: .wav (16-bit PCM), .flac or .ogg; - for a WAV stream on standard "
                   "output; default MODULE with .wav")
        ->type_name("FILE");
    app.add_option("--rate", o.rate, "output rate in Hz (default the card's own, 41160)")
        ->check(CLI::Range(8000, 384000))
        ->type_name("HZ");
    app.add_option("--trace", o.tracePath,
                   "write every port access to FILE: frame, main|irq, in|out, width, port, value")
        ->type_name("FILE");
    app.add_flag("--info", o.info,
                 "print what the module holds, the length of one pass and what plays otherwise than in the "
                 "tracker, and exit");
    app.add_flag("--json", o.json, "the same as --info, as one JSON object");
    if (auto status = tools::parseCommandLine(app, argc, argv)) return *status;

    std::string error;
    tools::ModuleFile file;
    if (!file.read(o.module, &error)) return fail(error);
    if (!file.isS3m()) return fail(o.module + " is not an S3M module");
    if (o.info || o.json) return showInfo(file, o.json);

    // Everything that can be refused is refused before the first frame.
    if (o.output.empty()) o.output = std::filesystem::path(o.module).replace_extension(".wav").string();
    if (std::string reason = refusal(o, file); !reason.empty()) return fail(reason);
    return renderSong(o, file);
}
