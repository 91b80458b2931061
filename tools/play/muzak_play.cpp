// muzak-play: plays a module on the sound device with the launcher's own
// player on the emulated PC, as muzak-render would write it, with a status
// line and keys on the terminal (tools/play/session.h).
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "platform/host/playback.h"
#include "tools/common/module_file.h"
#include "tools/common/shared_options.h"
#include "tools/common/standard_streams.h"
#include "tools/play/device_play.h"
#include "tools/play/session.h"
#include "tools/common/start_point.h"
#include "tools/render/file_cut.h"
#include "tools/render/song_scan.h"

namespace {

int fail(const std::string& message, int code = 1) {
    std::fprintf(stderr, "muzak-play: %s\n", message.c_str());
    return code;
}

// The song's title from the module's header, in printable characters.
std::string titleOf(const std::vector<uint8_t>& bytes) {
    std::string title;
    for (std::size_t i = 0; i < 28 && i < bytes.size() && bytes[i] != 0; ++i)
        title += bytes[i] >= 0x20 && bytes[i] < 0x7F ? char(bytes[i]) : ' ';
    title.erase(title.find_last_not_of(' ') + 1);
    return title;
}

int listDevices() {
    std::vector<std::string> names;
    std::string driver, error;
    if (!play::listDevices(&names, &driver, &error)) return fail(error);
    std::string text;
    for (const auto& name : names) text += name + "\n";
    if (!tools::writeStandardOutput(text, &error)) return fail(error);
    if (names.empty()) std::fprintf(stderr, "muzak-play: the %s driver has no devices to list\n", driver.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    tools::holdStandardDescriptors();
    tools::failWritesPastTheSizeLimit();
    CLI::App app{"Plays an S3M module on the sound device with muzak's player and its emulated GF1 card.",
                 "muzak-play"};
    tools::SharedOptions shared;
    tools::addSharedOptions(app, shared);
    std::string device;
    bool forever = false, list = false;
    app.add_flag("--forever", forever, "play until Ctrl-C")->excludes(shared.loopsOption)->excludes(shared.secondsOption);
    app.add_option("--device", device, "play on the sound device NAME (see --list-devices)")->type_name("NAME");
    app.add_flag("--list-devices", list, "print the names of the sound devices, one a line, and exit");
    if (auto status = tools::parseCommandLine(app, argc, argv)) return *status;
    if (list) return listDevices();
    const std::string& module = shared.module;
    if (module.empty()) return fail("MODULE is required", 2);
    const unsigned loops = shared.loops;
    const double seconds = shared.seconds;
    const bool noFade = shared.noFade, quiet = shared.quiet;
    // Channel c is heard unless muted, or left out of a solo.
    const uint32_t heard = shared.heardChannels();
    std::string error;

    tools::ModuleFile file;
    if (!file.read(module, &error)) return fail(error);
    if (!file.isS3m()) return fail(module + " is not an S3M module");
    // A file cut short plays, with silence for what it lacks: said once.
    if (auto cut = render::fileCut(file.bytes()))
        std::fprintf(stderr, "muzak-play: %s: %s\n", module.c_str(), render::cutText(*cut).c_str());
    const std::string title = titleOf(file.bytes());

    // From here every way out puts the terminal back as it was.
    play::Session session;
    unsigned passes = forever || seconds > 0 ? 0 : loops;
    render::SongScan length;
    if (seconds == 0) {
        render::ScanRequest request;
        request.passes = passes == 1 ? 1 : 2;
        render::scanSong(file.source(), request, &length);
    }

    host::Playback song;
    if (!song.load(file.source(), &error)) return fail(module + ": " + error);
    song.start();
    double rate = song.frameRate();
    const host::ModuleSummary summary = song.summary();
    const unsigned voices = song.machine().card().activeVoices();
    for (const std::string& note : shared.unheardChannelNotes(summary.playedChannels, voices))
        std::fprintf(stderr, "muzak-play: %s\n", note.c_str());
    play::Plan plan;
    plan.end.passes = passes;
    plan.fade = !noFade;
    // Passes end the music; the length found beforehand is only shown. The
    // music may begin anywhere (--seek, --start); seconds count from there.
    if (passes > 0) plan.end.frames = uint64_t(render::longestPassSeconds * rate) * passes;
    tools::StartResult begin = tools::seekToStart(song, shared.start, plan.end);
    if (!begin.note.empty()) std::fprintf(stderr, "muzak-play: %s\n", begin.note.c_str());
    if (seconds > 0) plan.end.frames = begin.frame + uint64_t(std::llround(seconds * rate));

    play::View view;
    view.heading = (title.empty() ? module : title) + "  (" + std::to_string(summary.channels) +
                   " channels, " + std::to_string(summary.orders) + " orders, " + std::to_string(summary.patterns) +
                   " patterns)";
    view.orders = summary.orders;
    view.frameRate = rate;
    view.length = double(seconds > 0 ? plan.end.frames : length.musicFrames(passes)) / rate;
    view.perPass = passes == 0 && seconds == 0;
    view.firstPassFrames = length.firstPassFrames();
    view.laterPassFrames = length.laterPassFrames();
    view.played = summary.playedChannels;
    view.statusLine = !quiet && isatty(2);

    play::DevicePlay player(song, plan);
    // Channel c plays on voice c - 1; the card still takes every write for a
    // muted one.
    player.setHeard(heard);
    player.setGain(shared.gainDb);
    if (!player.open(device, &error)) return fail(error);
    return session.run(player, view);
}
