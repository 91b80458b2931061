// muzak-render: plays a module with the launcher's own player on the
// emulated PC in virtual time and writes the card's output to a sound file.
// The same module and options always give the same file.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "audio/resampler.h"
#include "audio/sound_file.h"
#include "muzak_version.h"
#include "player/player_data.h"
#include "tools/render/module_file.h"
#include "tools/render/progress.h"
#include "tools/render/song_render.h"

namespace {

// A song that never comes back to a position it has played ends here.
constexpr double longestPassSeconds = 3600;

int fail(const std::string& message, int code = 1) {
    std::fprintf(stderr, "muzak-render: %s\n", message.c_str());
    return code;
}

// The card's frames on their way to the file: converted to the output rate
// where it differs.
class Output {
public:
    bool open(const std::string& path, int cardRate, int rate, std::string* error) {
        if (rate != cardRate) {
            resampler_ = std::make_unique<audio::Resampler>(cardRate, rate);
            if (!resampler_->ok()) {
                *error = "cannot convert " + std::to_string(cardRate) + " Hz to " + std::to_string(rate) + " Hz";
                return false;
            }
        }
        return file_.open(path, rate, error);
    }
    void put(const float* frames, std::size_t count) {
        if (!resampler_) {
            ok_ &= file_.write(frames, count);
            return;
        }
        const auto& converted = resampler_->convert(frames, count);
        ok_ &= file_.write(converted.data(), converted.size() / 2);
    }
    bool finish() {
        if (resampler_) {
            const auto& rest = resampler_->flush();
            ok_ &= file_.write(rest.data(), rest.size() / 2);
        }
        return file_.close() && ok_;
    }

private:
    audio::SoundFileWriter file_;
    std::unique_ptr<audio::Resampler> resampler_;
    bool ok_ = true;
};

void printInfo(const render::SongRender& song, bool ended) {
    const PlayerData& d = playerData;
    int channels = 0;
    for (uint8_t c : d.channelMap) channels += c != 0xFF;
    std::printf("title: %s\n", render::moduleTitle().c_str());
    std::printf("orders: %u\n", unsigned(d.orderCount));
    std::printf("patterns: %u\n", unsigned(d.patternCount));
    std::printf("instruments: %u\n", unsigned(d.instrumentCount));
    std::printf("channels: %d\n", channels);
    std::printf("speed: %u\n", unsigned(d.initialSpeed));
    std::printf("tempo: %u\n", unsigned(d.initialTempo));
    double frames = double(ended ? song.firstPassFrames() : song.frames());
    std::printf("length: %.3f s\n", frames / song.frameRate());
    if (ended) std::printf("rows: %u\n", unsigned(song.firstPassRows()));
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Renders an S3M module with muzak's player and its emulated GF1 card.", "muzak-render"};
    app.set_version_flag("--version", std::string("muzak-render ") + muzak::version);
    std::string module, output, tracePath;
    unsigned loops = 1;
    double seconds = 0;
    int rate = 0;
    bool noFade = false, info = false, quiet = false;
    app.add_option("MODULE", module, "the S3M module")->required()->type_name("FILE");
    app.add_option("-o,--output", output,
                   "sound file by extension: .wav (16-bit PCM), .flac or .ogg; default MODULE with .wav")
        ->type_name("FILE");
    auto* loopsOption = app.add_option("--loops", loops,
                                       "play N passes of the song, then fade as the launcher does (default 1)")
                            ->check(CLI::Range(1u, 1000u))
                            ->type_name("N");
    app.add_option("--seconds", seconds, "play S seconds instead, then fade")
        ->check(CLI::Range(0.001, 86400.0))
        ->type_name("S")
        ->excludes(loopsOption);
    app.add_flag("--no-fade", noFade, "end without the fade");
    app.add_option("--rate", rate, "output rate in Hz (default the card's own, 41160)")
        ->check(CLI::Range(8000, 384000))
        ->type_name("HZ");
    app.add_option("--trace", tracePath, "write every port access to FILE: frame, main|irq, in|out, width, port, value")
        ->type_name("FILE");
    app.add_flag("--info", info, "print the module's summary and the length of one pass, and exit");
    app.add_flag("-q,--quiet", quiet, "no progress display");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);
        return fail(e.what(), 2);
    }

    std::string error;
    if (!render::loadModuleFile(module, &error)) return fail(error);
    if (!render::looksLikeS3m()) return fail(module + " is not an S3M module");

    if (info) {
        render::SongRender song(nullptr);
        uint64_t cap = uint64_t(longestPassSeconds * song.frameRate());
        while (song.passes() == 0 && song.frames() < cap) song.step();
        printInfo(song, song.passes() > 0);
        return 0;
    }

    if (output.empty()) output = std::filesystem::path(module).replace_extension(".wav").string();

    std::unique_ptr<FILE, int (*)(FILE*)> trace(nullptr, std::fclose);
    if (!tracePath.empty()) {
        trace.reset(std::fopen(tracePath.c_str(), "w"));
        if (!trace) return fail("cannot write " + tracePath);
    }
    render::SongRender::TraceListener traceListener;
    if (trace) {
        traceListener = [file = trace.get()](const host::TraceEvent& e) {
            if (e.kind == host::TraceEvent::Kind::Dos) return;
            std::fputs(host::formatTimedEvent(e).c_str(), file);
            std::fputc('\n', file);
        };
    }

    std::vector<float> pending;  // frames rendered, not yet written
    render::SongRender song(
        [&](const float* frames, std::size_t count) { pending.insert(pending.end(), frames, frames + 2 * count); },
        traceListener);
    int cardRate = int(std::lround(song.frameRate()));
    Output out;
    if (!out.open(output, cardRate, rate ? rate : cardRate, &error)) return fail(error);

    // The music: whole passes, or exactly the frames of the seconds asked for.
    render::Progress progress(!quiet && isatty(2));
    uint64_t musicFrames = seconds > 0 ? uint64_t(std::llround(seconds * song.frameRate()))
                                       : uint64_t(longestPassSeconds * song.frameRate()) * loops;
    uint64_t written = 0;
    auto flush = [&](uint64_t limit) {
        std::size_t count = std::min<uint64_t>(pending.size() / 2, limit - written);
        out.put(pending.data(), count);
        written += count;
        pending.clear();
    };
    while (song.frames() < musicFrames && (seconds > 0 || song.passes() < loops)) {
        song.step();
        if (pending.size() >= 2 * 8192) {
            flush(musicFrames);
            progress.update(double(written) / song.frameRate(), seconds);
        }
    }
    host::Machine::instance().timeline().settle();
    flush(musicFrames);
    if (!noFade) {
        song.stop();
        flush(UINT64_MAX);
    }
    progress.finish();
    if (trace && std::fflush(trace.get()) != 0) return fail("cannot write " + tracePath);
    if (!out.finish()) return fail("cannot write " + output);
    return 0;
}
