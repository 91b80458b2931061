// muzak-play: plays a module on the sound device with the launcher's own
// player on the emulated PC, as muzak-render would write it, with a status
// line on the terminal. Ctrl-C fades the music out as the launcher's end
// does; a second one ends at once.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "platform/host/playback.h"
#include "tools/common/module_file.h"
#include "tools/common/shared_options.h"
#include "tools/common/standard_streams.h"
#include "tools/play/channel_list.h"
#include "tools/play/device_play.h"
#include "tools/play/song_length.h"
#include "tools/play/status_line.h"

namespace {

// A song that never comes back to a position it has played ends here.
constexpr double longestPassSeconds = 3600;

volatile std::sig_atomic_t interrupts = 0;

void onInterrupt(int) { interrupts = interrupts + 1; }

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
    const std::string title = titleOf(file.bytes());

    unsigned passes = forever || seconds > 0 ? 0 : loops;
    play::SongLength length = seconds > 0 ? play::SongLength{} : play::measureSong(module, passes == 1, longestPassSeconds);

    host::Playback song;
    if (!song.load(file.source(), &error)) return fail(module + ": " + error);
    song.start();
    // Channel c plays on voice c - 1; the card still takes every write for a
    // muted one.
    for (int voice = 0; voice < play::moduleChannels; ++voice)
        song.machine().card().setMuted(voice, !(heard >> voice & 1));
    double rate = song.frameRate();
    play::Plan plan;
    plan.loops = passes;
    plan.fade = !noFade;
    // Passes end the music; the length found beforehand is only shown.
    plan.musicFrames = seconds > 0 ? uint64_t(std::llround(seconds * rate))
                       : passes > 0 ? uint64_t(longestPassSeconds * rate) * passes
                                    : 0;
    double shownLength = double(seconds > 0 ? plan.musicFrames : length.frames(passes)) / rate;
    host::ModuleSummary summary = song.summary();

    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);

    play::DevicePlay player(song, plan);
    if (!player.open(device, &error)) return fail(error);

    bool status = !quiet && isatty(2);
    if (status)
        std::fprintf(stderr, "%s  (%u channels, %u orders, %u patterns)\n",
                     title.empty() ? module.c_str() : title.c_str(), summary.channels,
                     summary.orders, summary.patterns);
    std::size_t drawn = 0;
    auto draw = [&] {
        play::Progress p = player.progress();
        play::Status s{p.position.order, summary.orders, p.position.pattern, p.position.row,
                       double(p.frames) / rate, shownLength, 0};
        if (passes == 0 && seconds == 0) {
            // For ever: the pass under way, and its length.
            s.seconds = double(p.frames - p.passStartFrame) / rate;
            s.length = double(p.passes == 0 ? length.firstPass : length.laterPass) / rate;
            s.pass = p.passes + 1;
        }
        std::string line = play::statusLine(s);
        std::fprintf(stderr, "\r%s\033[K", line.c_str());
        std::fflush(stderr);
        drawn = line.size();
    };
    while (!player.waitFinished(0.1)) {
        if (interrupts >= 2) break;
        if (interrupts == 1) player.requestStop();
        if (status) draw();
    }
    if (interrupts < 2) {
        // The last buffer is still on its way to the speakers.
        usleep(useconds_t(player.bufferSeconds() * 1e6));
    }
    player.close();
    if (status && drawn) std::fprintf(stderr, "\n");
    return interrupts ? 130 : 0;
}
