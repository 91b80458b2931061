// muzak-render: plays a module with the launcher's own player on the
// emulated PC in virtual time and writes the card's output to a sound file.
// The same module and options always give the same file.
#include <unistd.h>

#include <bit>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "audio/output_file.h"
#include "audio/sound_file.h"
#include "audio/sound_formats.h"
#include "audio/stop_request.h"
#include "emu/timebase.h"
#include "gf1/gf1.h"
#include "platform/host/playback.h"
#include "tools/common/shared_options.h"
#include "tools/common/file_identity.h"
#include "tools/common/heard_channels.h"
#include "tools/common/standard_streams.h"
#include "tools/common/channel_list.h"
#include "tools/common/start_point.h"
#include "tools/render/compatibility.h"
#include "tools/render/file_cut.h"
#include "tools/render/info_report.h"
#include "tools/common/module_file.h"
#include "tools/render/module_info.h"
#include "tools/render/output_check.h"
#include "tools/render/progress.h"
#include "tools/render/song_scan.h"
#include "tools/render/sound_output.h"
#include "tools/render/stem_processes.h"
#include "tools/render/stems.h"

namespace {

// The frames between looks at the output, the signals and the progress.
constexpr uint64_t progressFrames = 8192;

struct Options : tools::SharedOptions {
    std::string output, tracePath, stemsFolder;
    bool outputNamed = false;  // -o given, not the default
    int rate = 0;              // 0: the card's own
    std::string bits;  // --bits as given: one of audio::depths' options
    audio::Depth depth = audio::Depth::pcm16;
    bool info = false, json = false, force = false;
};

constexpr const char* program = "muzak-render";

int fail(const std::string& message, int code = 1) { return tools::fail(program, message, code); }

// --info, or with --json (which implies it) the same as one JSON object.
int showInfo(const Options& o, const tools::ModuleFile& file) {
    render::ScanRequest request;
    request.keepRows = true;
    render::SongScan scan;
    std::string error;
    if (!render::scanSong(file.source(), request, &scan, &error)) return fail(o.module() + ": " + error);
    render::ModuleInfo contents = render::readModuleInfo(file.bytes());
    auto findings = render::compatibilityReport(contents, scan);
    bool written = tools::writeStandardOutput(o.json ? render::infoJson(contents, scan, findings, o.module())
                                                     : render::infoText(contents, scan, findings),
                                              &error);
    return written ? 0 : fail(error);
}

// --info and --json tell of the module as it plays from its start, once:
// of the options that shape a render they take none, rather than leave it
// silently. Empty where none of those is given.
std::string unusedByInfo(const CLI::App& app, const Options& o) {
    if (!o.info && !o.json) return {};
    std::string given;
    for (const CLI::Option* option : app.get_options()) {
        const std::string name = option->get_name(false, true);
        if (option->count() == 0 || option->get_positional() || name == "--info" || name == "--json" ||
            name == "-q,--quiet")
            continue;
        given += (given.empty() ? "" : ", ") + option->get_name();
    }
    if (given.empty()) return {};
    return std::string(o.json ? "--json" : "--info") + " tells what the module holds and how it plays from its "
           "start: it takes no " + given;
}

render::Outputs outputsOf(const Options& o) { return {o.module(), o.output, o.outputNamed, o.tracePath, o.force}; }

// What a render must not start on, as the reason; empty when it may.
std::string refusal(const Options& o, const tools::ModuleFile& file, const tools::StandardStreams& streams) {
    std::string reason = render::outputRefusal(outputsOf(o), file, streams);
    if (!reason.empty()) return reason;
    std::string error;
    if (!audio::SoundFileWriter::takes(o.output, o.rate, o.depth, &error)) return error;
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
    bool finish() { return !on_ || file_.commit(); }
    // Removes the file (when it is one this created), also after finish().
    void discard() {
        if (on_) file_.discard();
    }

private:
    audio::OutputFile file_;
    bool on_ = false;
};

// The song's music on the card: where it begins (--seek, --start) and the
// frame at which it ends, before the fade.
struct Music : tools::MusicSpan {
    bool lengthKnown = false;
};

// One render of the song into one sound file: the whole mix, with the
// trace, or a stem.
struct Take {
    std::string output;
    uint32_t heard;  // the voices in the mix, bit c for channel c + 1
    bool traced;
};

class Renderer {
public:
    Renderer(const Options& o, const tools::ModuleFile& file) : o_(o), file_(file) {}

    int run() {
        if (!trace_.open(o_.tracePath, o_.force)) return fail(trace_.error());
        audio::catchStopSignals();
        // A reader that goes away is a write error as any other: the files of
        // the render are removed first, instead of ending by SIGPIPE with
        // them half-written; then the render ends as a pipe's writer does.
        std::signal(SIGPIPE, SIG_IGN);
        std::string error;
        if (!prepare(&error)) return failAll(error);
        // The stems' processes start before this one renders (and so before
        // any thread of its own), each with no progress line of its own.
        progress_ = std::make_unique<render::Progress>(false);
        if (takes_.size() > 1 &&
            !stems_.start(takes_.size() - 1, [&](std::size_t i, render::StemProcesses::Report& r) {
                return renderStem(i + 1, r);
            }, &error))
            return failAll(error);
        progress_ = std::make_unique<render::Progress>(!o_.quiet && isatty(2));
        int status = render(takes_[0], 0);
        if (status == 0 && stems_.count() != 0) status = finishStems();
        if (status != 0) return status;
        progress_->finish();
        // Every file takes its name only now, all of them together.
        if (audio::stopRequested()) return failAll(interrupted(), 128 + audio::stopSignal());
        if (!outputs_.commit(&error)) return failAll(error);
        return 0;
    }

private:
    // What every take needs that the song tells before it: the length, where
    // the music begins, the stems. What the options name that no mix hears
    // is said here, once.
    bool prepare(std::string* error) {
        // The length, where the progress display or the file's header needs
        // it before the end: a WAV file that may pass 4 GiB is written as RF64.
        const bool showProgress = !o_.quiet && isatty(2);
        const bool wav = audio::formatOfPath(o_.output)->container == audio::Container::wav;
        // The card's rate is the player's from its start, before any module.
        cardRate_ = host::Playback().frameRate();
        const double worstBytes = (render::longestPassSeconds * o_.loops + tools::fadeSecondsAtMost) *
                                  (o_.rate ? o_.rate : cardRate_) * 2 * audio::depthName(o_.depth).bytes;
        if (o_.seconds == 0 && (showProgress || (wav && worstBytes > audio::wavDataLimit))) {
            scan_ = std::make_unique<render::SongScan>();
            render::ScanRequest request;
            request.passes = std::min(o_.loops, 2u);
            render::scanSong(file_.source(), request, scan_.get());
        }

        // Where no stem needs the song scanned, the song that tells all this
        // is the first take's, traced as that is: the module is loaded once,
        // and a start anywhere is played up to once.
        firstTakeReady_ = o_.stemsFolder.empty();
        song_.emplace(songOptions(firstTakeReady_));
        host::Playback& song = *song_;
        if (!song.load(file_.source(), error)) {
            *error = o_.module() + ": " + *error;
            return false;
        }
        song.start();
        cardRate_ = song.frameRate();
        const host::ModuleSummary summary = song.summary();
        const unsigned voices = song.machine().card().activeVoices();
        for (const std::string& note : o_.unheardChannelNotes(summary.playedChannels, voices)) warn(note);

        // Where the music begins and ends, as the song plays it.
        const uint64_t passesEnd = scan_ ? scan_->musicFrames(o_.loops)
                                         : uint64_t(render::longestPassSeconds * cardRate_) * o_.loops;
        static_cast<tools::MusicSpan&>(music_) = tools::findMusic(song, {o_.start, o_.seconds, o_.loops, passesEnd});
        if (!music_.note.empty()) warn(music_.note);
        music_.lengthKnown = music_.bySeconds || scan_;

        if (!firstTakeReady_) song_.reset();

        const uint32_t heard = o_.heardChannels();
        takes_.push_back({o_.output, heard, true});
        return o_.stemsFolder.empty() || planStems(heard & summary.playedChannels, voices, error);
    }

    // A take for each stem, its file checked as the output's is.
    bool planStems(uint32_t heard, unsigned voices, std::string* error) {
        std::error_code failed;
        if (std::filesystem::exists(o_.stemsFolder, failed) && !std::filesystem::is_directory(o_.stemsFolder, failed)) {
            *error = "--stems " + o_.stemsFolder + " is not a folder";
            return false;
        }
        madeStemsFolder_ = std::filesystem::create_directory(o_.stemsFolder, failed);
        if (failed) {
            *error = "cannot make the folder " + o_.stemsFolder + " for the stems: " + failed.message();
            return false;
        }
        const uint32_t withVoice = tools::channelsWithVoice(voices);
        render::ScanRequest request;
        request.keepRows = true;
        request.untilNamed = heard & withVoice;
        render::SongScan firstPass;
        render::scanSong(file_.source(), request, &firstPass);
        // The output's own extension; a stream (standard output, /dev/null)
        // has none, and its stems are of its format.
        std::string extension = std::filesystem::path(o_.output).extension().string();
        if (extension.empty()) extension = audio::formatOfPath(o_.output)->extensions[0];
        uint32_t stemmed = 0;
        for (const render::Stem& stem : render::planStems(render::readModuleInfo(file_.bytes()), firstPass,
                                                          heard & withVoice, o_.stemsFolder, extension)) {
            *error = render::stemRefusal(outputsOf(o_), file_, stem.path);
            if (!error->empty()) return false;
            // Its process writes the file beside the stem's name that this
            // one puts in place with the others.
            if (!outputs_.prepare(stem.path, o_.force, error)) return false;
            takes_.push_back({stem.path, uint32_t(1) << stem.channel, false});
            stemmed |= uint32_t(1) << stem.channel;
        }
        // A channel asked for by --solo, or every one heard, that names no
        // instrument would otherwise be missing from the folder without a
        // word (modules often enable channels they leave empty).
        std::string unused;
        const uint32_t soloed = o_.solo.empty() ? 0 : tools::parseChannelList(o_.solo, &unused).value_or(0);
        uint32_t bare = heard & withVoice & ~stemmed;
        if (stemmed != 0) bare &= soloed;
        if (bare != 0)
            warn("--stems: no stem for " + std::string(std::popcount(bare) == 1 ? "channel " : "channels ") +
                 tools::channelRanges(bare) + ", which name" + (std::popcount(bare) == 1 ? "s" : "") +
                 " no instrument");
        return true;
    }

    // A take seeks once, to where the music begins: no states are kept for
    // a seek back.
    host::Playback::Options songOptions(bool traced) {
        host::Playback::Options options;
        if (traced) options.trace = trace_.listener();
        options.keepStates = false;
        return options;
    }

    // The music of one take and the fade.
    int render(const Take& take, std::size_t index) {
        std::string error;
        if (index != 0 || !firstTakeReady_) {
            song_.reset();  // one playback at a time
            song_.emplace(songOptions(take.traced));
            if (!song_->load(file_.source(), &error)) return failAll(o_.module() + ": " + error);
            song_->start();
        }
        host::Playback& song = *song_;
        tools::hearChannels(song.machine().card(), take.heard);
        song.setGain(o_.gainDb);
        song.seek(music_.first, {0, music_.first});

        render::SoundOutput out;
        const int cardHz = int(std::lround(cardRate_));
        const uint64_t framesExpected =
            music_.lengthKnown ? music_.end - music_.first + uint64_t(tools::fadeSecondsAtMost * cardRate_) : 0;
        if (!out.open(take.output, cardHz, o_.rate ? o_.rate : cardHz, framesExpected, &error, o_.force, o_.depth))
            return failAll(error);

        // The music: whole passes, or exactly the frames of the seconds asked
        // for. The render stops early where the song ends, and at a signal.
        // The end falls at a timer interrupt and is asked after each one; the
        // files, the signal and the progress only after a stretch of them,
        // which keeps the few instructions of each interrupt few.
        const host::MusicEnd end = music_.musicEnd();
        const double total = music_.lengthKnown ? double(music_.end - music_.first) / cardRate_ : 0;
        const double takes = double(takes_.size());
        while (!song.musicEnded(end) && out.ok() && trace_.ok() && !audio::stopRequested()) {
            const uint64_t stretchEnd = song.frames() + progressFrames;
            do song.advance(std::size_t(std::min<uint64_t>(music_.end - song.frames(), 8192)), &out);
            while (song.frames() < stretchEnd && !song.musicEnded(end));
            const double done = double(song.frames() - music_.first) / cardRate_;
            if (stemReport_) stemReport_->framesDone = song.frames() - music_.first;
            const double stemsDone = double(stems_.framesDone()) / cardRate_;
            progress_->update(total > 0 ? (done + stemsDone) / takes : done, total);
        }
        song.flush();
        if (!o_.noFade && out.ok() && trace_.ok() && !audio::stopRequested()) song.stop(&out);
        if (audio::stopRequested()) {
            progress_->finish();
            out.discard();
            return failAll(interrupted(), 128 + audio::stopSignal());
        }
        // A write error of any output ends them all: none is left half-written.
        if (take.traced && !trace_.finish()) {
            out.discard();
            return failAll(trace_.error());
        }
        if (!out.ok() || !out.finish()) return failAll(out.error());
        return 0;
    }

    // What a stop leaves: no file of the render's, whatever stood at their
    // names as it was.
    std::string interrupted() const {
        const bool stems = !o_.stemsFolder.empty();
        return "interrupted; " + (o_.output == "-" ? std::string(stems ? "the stream is cut short, no stem written"
                                                                       : "the stream is cut short")
                                                   : o_.output + (stems ? " and the stems not written" : " not written"));
    }

    // A stem's process: its take, with what it has done and why it failed
    // told to the parent, which prints the one line.
    int renderStem(std::size_t index, render::StemProcesses::Report& report) {
        stemReport_ = &report;
        return render(takes_[index], index);
    }

    // Waits for the stems, the progress drawn from what they have done; the
    // first failure (or a stop signal) ends the rest.
    int finishStems() {
        const double total = music_.lengthKnown ? double(music_.end - music_.first) / cardRate_ : 0;
        const uint64_t ownFrames = music_.end - music_.first;
        std::string failure;
        int failureCode = 0;
        for (;;) {
            const bool all = stems_.poll();
            std::size_t take = 0;
            // The first to end badly, before any was asked to stop.
            if (const render::StemProcesses::Report* failed = stems_.firstFailure(&take)) {
                failure = failed->message;
                failureCode = failed->status > 128 ? 1 : failed->status;
                break;
            }
            if (all || audio::stopRequested()) break;
            const double done = double(ownFrames + stems_.framesDone()) / cardRate_;
            progress_->update(total > 0 ? done / double(takes_.size()) : done, total);
            ::usleep(2000);  // a child that ends is seen within 2 ms
        }
        if (audio::stopRequested()) return failAll(interrupted(), 128 + audio::stopSignal());
        if (!failure.empty()) return failAll(failure, failureCode);
        progress_->finish();
        return 0;
    }

    // Removes what the render wrote, beside the names it was to take (which
    // keep what stood there), and the stems' folder where the render made it
    // and it stays empty; then fails. A stem's process removes only its own
    // file, and leaves the line to the parent.
    int failAll(const std::string& message, int code = 1) {
        if (stemReport_) {
            std::snprintf(stemReport_->message, sizeof stemReport_->message, "%s", message.c_str());
            return code;
        }
        // The stems' processes end first: those still running remove their
        // files, the files of those finished go here.
        stems_.stopAll();
        stems_.waitAll();
        if (progress_) progress_->finish();
        trace_.discard();
        outputs_.discard();
        std::error_code failed;
        if (madeStemsFolder_ && std::filesystem::is_empty(o_.stemsFolder, failed))
            std::filesystem::remove(o_.stemsFolder, failed);
        // The sound or the trace on a pipe whose reader has gone: quietly.
        if (o_.output == "-" || o_.tracePath == "-") tools::endIfReaderGone();
        return fail(message, code);
    }

    // A note on the command line, not an error: the render goes on.
    static void warn(const std::string& note) { tools::warn(program, note); }

    const Options& o_;
    const tools::ModuleFile& file_;
    // Every file of the render beside its name until all are done; made
    // before them and gone after them.
    audio::OutputBatch outputs_;
    bool madeStemsFolder_ = false;
    TraceFile trace_;
    std::unique_ptr<render::SongScan> scan_;
    std::unique_ptr<render::Progress> progress_;
    std::optional<host::Playback> song_;  // the take's
    bool firstTakeReady_ = false;         // song_ holds the first take's, loaded and started
    double cardRate_ = 0;  // the card's frames per second
    Music music_;
    std::vector<Take> takes_;
    render::StemProcesses stems_;
    render::StemProcesses::Report* stemReport_ = nullptr;  // in a stem's process: what it tells the parent
};

}  // namespace

int main(int argc, char** argv) {
    const tools::StandardStreams streams = tools::holdStandardDescriptors();
    tools::failWritesPastTheSizeLimit();
    CLI::App app{"Renders an S3M module with muzak's player and its emulated GF1 card.", "muzak-render"};
    Options o;
    tools::addSharedOptions(app, o);
    o.moduleOption->required();
    app.add_option("-o,--output", o.output,
                   "sound file by extension: " + audio::extensionList() +
                       "; - for a WAV stream on standard output; default MODULE with .wav")
        ->type_name("FILE");
    std::vector<std::string> bits;
    std::string bitsHelp = "sample depth:";
    for (const audio::DepthName& d : audio::depths) {
        bits.push_back(d.option);
        bitsHelp += std::string(" ") + d.option + " " + d.words + (&d == &audio::depths.back() ? "" : ",");
    }
    bitsHelp += " (default 16)";
    for (const audio::SoundFormat& f : audio::soundFormats) {
        std::string held;
        for (const audio::DepthName& d : audio::depths)
            if (audio::holdsDepth(f, d.depth)) held += std::string(held.empty() ? "" : " ") + d.option;
        bitsHelp += std::string("; ") + f.name + ": " + (held.empty() ? "none" : held);
    }
    app.add_option("--bits", o.bits, bitsHelp)
        ->check(tools::oneOf(bits))
        ->type_name("BITS");
    app.add_flag("--force", o.force, "replace an output file that exists (without it, one that exists is refused)");
    app.add_option("--rate", o.rate,
                   "output rate in Hz (default the card's own, " +
                       std::to_string(emu::gf1VoiceClockHz / gf1PlayedVoices) + ")")
        ->check(tools::wholeRange(8000, 384000, "a rate in Hz"))
        ->type_name("HZ");
    app.add_option("--trace", o.tracePath,
                   "write every port access to FILE (- for standard output): frame, main|irq, in|out, width, port, "
                   "value")
        ->type_name("FILE");
    app.add_flag("--info", o.info,
                 "print what the module holds, the length of one pass and what plays otherwise than in the "
                 "tracker, and exit");
    app.add_flag("--json", o.json, "--info as one JSON object (implies --info)");
    app.add_option("--stems", o.stemsFolder,
                   "also write each channel heard alone to a file of its own in DIR, named by the channel and its "
                   "first instrument")
        ->type_name("DIR");
    if (auto status = tools::parseCommandLine(app, argc, argv)) return *status;
    if (std::string unused = unusedByInfo(app, o); !unused.empty())
        return tools::usageError(program, unused);

    std::string error;
    tools::ModuleFile file;
    if (!file.read(o.module(), &error)) return fail(error);
    if (!file.isS3m()) return fail(file.notS3mReason(o.module()));
    if (o.info || o.json) {
        if (std::string reason = render::summaryRefusal(o.module(), file, streams); !reason.empty()) return fail(reason);
        return showInfo(o, file);
    }

    for (const audio::DepthName& d : audio::depths)
        if (o.bits == d.option) o.depth = d.depth;

    // Everything that can be refused is refused before the first frame.
    o.outputNamed = !o.output.empty();
    if (!o.outputNamed) o.output = std::filesystem::path(o.module()).replace_extension(".wav").string();
    if (std::string reason = refusal(o, file, streams); !reason.empty()) return fail(reason);
    // A file cut short plays, with silence for what it lacks: said once.
    if (auto cut = render::fileCut(file.bytes()))
        tools::warn(program, o.module() + ": " + render::cutText(*cut));
    return Renderer(o, file).run();
}
