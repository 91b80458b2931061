// muzak-play: plays modules on the sound device, one after the other, with
// the launcher's own player on the emulated PC, as muzak-render would write
// them, with a status line and keys on the terminal (tools/play/session.h).
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "platform/host/playback.h"
#include "tools/common/module_file.h"
#include "tools/common/printable.h"
#include "tools/common/shared_options.h"
#include "tools/common/standard_streams.h"
#include "tools/common/start_point.h"
#include "tools/play/status_line.h"
#include "tools/play/terminal/device_play.h"
#include "tools/play/terminal/session.h"
#include "tools/render/compatibility.h"
#include "tools/render/file_cut.h"
#include "tools/render/info_report.h"
#include "tools/render/module_info.h"
#include "tools/render/song_scan.h"

namespace {

constexpr const char* program = "muzak-play";

struct Options : tools::SharedOptions {
    std::string device;
    bool forever = false, list = false, meters = false, rows = false;
};

int listDevices() {
    std::vector<std::string> names;
    std::string driver, error;
    if (!play::listDevices(&names, &driver, &error)) return tools::fail(program, error);
    std::string text;
    for (const auto& name : names) text += name + "\n";
    if (!tools::writeStandardOutput(text, &error)) return tools::fail(program, error);
    if (names.empty()) tools::warn(program, "the " + driver + " driver has no devices to list");
    return 0;
}

// What `i` shows: --info's summary and sample names, and how many findings
// its report has.
std::string factsOf(const render::ModuleInfo& module, const render::SongScan& scan, const std::string& path) {
    auto findings = render::compatibilityReport(module, scan);
    std::string text = render::infoText(module, scan, findings);
    text.resize(text.find("compatibility:") == std::string::npos ? text.size() : text.find("compatibility:"));
    if (findings.empty())
        return text + "compatibility: nothing in this module plays otherwise than in its tracker\n";
    return text + "compatibility: " + std::to_string(findings.size()) + " finding" + (findings.size() == 1 ? "" : "s") +
           " (muzak-render --info " + path + " tells them)\n";
}

// Where each file's play ends up.
struct FilePlay {
    std::optional<play::Ending> ending;  // none: the file could not be played
    bool fatal = false;                  // the sound device could not be opened: no file can be
};

// One file, from reading it to the end of its play.
class OneFile {
public:
    OneFile(const Options& o, play::Session& session, play::Mix& mix) : o_(o), session_(session), mix_(mix) {}

    FilePlay play(const std::string& path, int number, int count) {
        std::string error;
        tools::ModuleFile file;
        if (!file.read(path, &error)) return skip(error);
        if (!file.isS3m()) return skip(file.notS3mReason(path));
        // A file cut short plays, with silence for what it lacks: said once.
        if (auto cut = render::fileCut(file.bytes()))
            session_.say(std::string(program) + ": " + path + ": " + render::cutText(*cut));

        const unsigned passes = o_.forever || o_.seconds > 0 ? 0 : o_.loops;
        auto scan = std::make_shared<render::SongScan>();
        render::ScanRequest request;
        request.passes = passes == 1 || o_.seconds > 0 ? 1 : 2;
        request.keepRows = true;
        render::scanSong(file.source(), request, scan.get());
        const render::ModuleInfo info = render::readModuleInfo(file.bytes());

        host::Playback song;
        if (!song.load(file.source(), &error)) return skip(path + ": " + error);
        song.start();
        const double rate = song.frameRate();
        const host::ModuleSummary summary = song.summary();
        const unsigned voices = song.machine().card().activeVoices();
        for (const std::string& note : o_.unheardChannelNotes(summary.playedChannels, voices))
            session_.say(std::string(program) + ": " + note);
        play::Plan plan;
        plan.end.passes = passes;
        plan.fade = !o_.noFade;
        // Passes end the music; the length found beforehand is only shown.
        // The music may begin anywhere (--seek, --start); seconds count from
        // there.
        if (passes > 0) plan.end.frames = uint64_t(render::longestPassSeconds * rate) * passes;
        tools::StartResult begin = tools::seekToStart(song, o_.start, plan.end);
        if (!begin.note.empty()) session_.say(std::string(program) + ": " + begin.note);
        if (o_.seconds > 0) plan.end.frames = begin.frame + uint64_t(std::llround(o_.seconds * rate));

        const std::string title =
            tools::printableText(std::span(file.bytes()).first(std::min<std::size_t>(28, file.bytes().size())));
        play::View view;
        view.heading = (title.empty() ? path : title) + "  (" + std::to_string(summary.channels) + " channels, " +
                       std::to_string(summary.orders) + " orders, " + std::to_string(summary.patterns) + " patterns)";
        view.file = number;
        view.files = count;
        view.fileName = std::filesystem::path(path).filename().string();
        view.orders = play::orderPositions(info.orders);
        view.frameRate = rate;
        view.length = double(o_.seconds > 0 ? plan.end.frames : scan->musicFrames(passes)) / rate;
        view.perPass = passes == 0 && o_.seconds == 0;
        view.firstPassFrames = o_.seconds > 0 ? 0 : scan->firstPassFrames();
        view.laterPassFrames = o_.seconds > 0 ? 0 : scan->laterPassFrames();
        view.played = summary.playedChannels;
        view.voices = voices;
        view.scan = scan;
        view.facts = [info, scan, path] { return factsOf(info, *scan, path); };

        play::DevicePlay player(song, plan, {summary.playedChannels, voices});
        // Channel c plays on voice c - 1; the card still takes every write
        // for a muted one. Each file begins with the channels of the command
        // line; the gain and the loop go on as the keys left them.
        mix_.paused = false;
        mix_.heard = o_.heardChannels();
        player.setMix(mix_);
        player.takeKeysFrom(session_.keys());
        if (!player.open(o_.device, &error)) {
            session_.say(std::string(program) + ": " + error);
            return {std::nullopt, true};
        }
        FilePlay result{session_.play(player, view)};
        mix_ = player.progress().mix;
        return result;
    }

private:
    FilePlay skip(const std::string& why) {
        session_.say(std::string(program) + ": " + why);
        return {};
    }

    const Options& o_;
    play::Session& session_;
    play::Mix& mix_;
};

}  // namespace

int main(int argc, char** argv) {
    tools::holdStandardDescriptors();
    tools::failWritesPastTheSizeLimit();
    CLI::App app{"Plays S3M modules on the sound device with muzak's player and its emulated GF1 card, one after "
                 "the other.",
                 program};
    Options o;
    tools::addSharedOptions(app, o);
    o.moduleOption->expected(1, INT_MAX)->description("the S3M modules, played in turn");
    tools::setUsage(app, {"[OPTIONS] MODULE...", "--list-devices"});
    app.add_flag("--forever", o.forever, "play until Ctrl-C (the l key lets go of the loop)")
        ->excludes(o.loopsOption)
        ->excludes(o.secondsOption);
    app.add_flag("--meters", o.meters, "show a level meter for each channel (the m key switches them)");
    app.add_flag("--rows", o.rows, "show the rows around the one playing (the r key switches them)");
    app.add_option("--device", o.device, "play on the sound device NAME (see --list-devices)")->type_name("NAME");
    app.add_flag("--list-devices", o.list, "print the names of the sound devices, one a line, and exit");
    if (auto status = tools::parseCommandLine(app, argc, argv)) return *status;
    if (o.list) return listDevices();
    if (o.modules.empty()) return tools::usageError(program, "MODULE is required");

    // From here every way out puts the terminal back as it was.
    play::Session session(!o.quiet && isatty(2));
    session.showPanels(o.meters, o.rows);
    play::Mix mix;
    mix.gainDb = o.gainDb;
    mix.looping = o.forever;
    OneFile one(o, session, mix);
    const int count = int(o.modules.size());
    bool failed = false;
    // A file that cannot be played is said and passed by, in the direction
    // the player was going; p at the first file plays it again.
    for (int index = 0, step = 1; index >= 0 && index < count;) {
        FilePlay result = one.play(o.modules[std::size_t(index)], index + 1, count);
        if (result.fatal) return 1;
        if (!result.ending) {
            failed = true;
            if (index + step < 0) step = 1;
            index += step;
            continue;
        }
        if (*result.ending == play::Ending::player) break;
        step = *result.ending == play::Ending::previousFile ? -1 : 1;
        index = std::max(index + step, 0);
    }
    const int status = session.exitStatus();
    return status == 0 && failed ? 1 : status;
}
