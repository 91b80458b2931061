// The calls of a render worker's instance: the module rendered as
// muzak-render --rate 41160 renders it (the same passes or seconds, start,
// fade, gain and channels heard), into a WAV file in memory, or each
// channel heard alone into a ZIP of stems named as --stems names them. A
// render goes a stretch at a time, so that the worker can say how far it is
// and stop between two.
#include <cmath>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "face.h"
#include "tools/common/channel_list.h"
#include "tools/common/gain.h"
#include "tools/common/start_point.h"
#include "tools/render/module_info.h"
#include "tools/render/song_scan.h"
#include "tools/render/stems.h"
#include "wav_image.h"
#include "zip_image.h"

using face::handBack;

namespace {

struct Request {
    double seconds = 0;  // 0: whole passes
    unsigned loops = 1;
    bool fade = true;
    double gainDb = 0;
    uint32_t heard = UINT32_MAX;  // bit c - 1 for channel c
    tools::StartOptions start;
    bool stems = false;
};

// One file of the render: the mix, or a stem.
struct Take {
    std::string name;
    uint32_t heard;
};

struct Render {
    Request request;
    std::vector<Take> takes;
    std::size_t take = 0;
    tools::MusicSpan music;
    double rate = 41160;
    double total = 0;  // card frames of music over all takes, for the progress
    uint64_t expected = 0;  // a take's frames, the fade's among them
    double done = 0;
    std::optional<host::Playback> song;
    std::unique_ptr<face::WavImage> wav;
    face::ZipImage zip;
    std::vector<uint8_t> result;
    bool finished = false;
};
std::unique_ptr<Render> job;

// Where the music begins and ends, as muzak-render works them out.
bool plan(Render& job, std::string* error) {
    const Request& r = job.request;
    // The scan plays the song on the one machine there is: before the song.
    render::ScanRequest scanRequest;
    scanRequest.passes = std::min(r.loops, 2u);
    scanRequest.keepRows = r.stems;
    render::SongScan scan;
    if (!render::scanSong(face::module().source(), scanRequest, &scan, error)) return false;

    host::Playback song;
    if (!song.load(face::module().source(), error)) return false;
    song.start();
    job.rate = song.frameRate();
    job.music = tools::findMusic(song, {r.start, r.seconds, r.loops, scan.musicFrames(r.loops)});
    const uint64_t music = job.music.end - std::min(job.music.end, job.music.first);

    if (!r.stems) {
        job.takes.push_back({face::moduleName(), r.heard});
    } else {
        const uint32_t audible = r.heard & song.summary().playedChannels & tools::channelsWithVoice(scan.activeVoices);
        for (const render::Stem& stem :
             render::planStems(render::readModuleInfo(face::module().bytes()), scan, audible, "", ".wav"))
            job.takes.push_back({stem.path, uint32_t(1) << stem.channel});
    }
    job.total = double(music) * double(job.takes.size());
    job.expected = music + uint64_t(tools::fadeSecondsAtMost * job.rate);
    return true;
}

void beginTake(Render& job) {
    job.song.reset();  // one playback at a time
    job.song.emplace();
    host::Playback& song = *job.song;
    song.load(face::module().source());
    song.start();
    for (int voice = 0; voice < 32; ++voice)
        song.machine().card().setMuted(voice, !(job.takes[job.take].heard >> voice & 1));
    song.setGain(job.request.gainDb);
    song.seek(job.music.first, {0, job.music.first});
    job.wav = std::make_unique<face::WavImage>(int(std::lround(job.rate)), job.expected);
}

void endTake(Render& job) {
    host::Playback& song = *job.song;
    song.flush();
    if (job.request.fade) song.stop(job.wav.get());
    const std::vector<uint8_t>& bytes = job.wav->finish();
    if (job.request.stems) job.zip.add(job.takes[job.take].name, bytes);
    else job.result = bytes;
    job.wav.reset();
    job.song.reset();
    if (++job.take < job.takes.size()) return beginTake(job);
    if (job.request.stems) job.result = job.zip.finish();
    job.finished = true;
}

}  // namespace

// Begins a render of the module read last: {"seconds", "loops", "fade",
// "gain", "heard", "seek", "start", "stems"}, any of them left out as
// muzak-render's defaults. False, with the reason in muzak_error(), where
// the loader refuses the module or a start is not understood.
FACE_EXPORT const char* muzak_render_begin(const char* options) {
    job = std::make_unique<Render>();
    nlohmann::json o = nlohmann::json::parse(options, nullptr, false);
    if (o.is_discarded()) o = nlohmann::json::object();
    Request& r = job->request;
    r.seconds = o.value("seconds", 0.0);
    r.loops = std::max(1u, o.value("loops", 1u));
    r.fade = o.value("fade", true);
    r.gainDb = std::clamp(o.value("gain", 0.0), tools::minGainDb, tools::maxGainDb);
    r.heard = o.value("heard", uint32_t(UINT32_MAX));
    r.stems = o.value("stems", false);
    std::string error;
    r.start.seek = o.value("seek", std::string());
    r.start.start = o.value("start", std::string());
    if (!r.start.seek.empty() && !tools::parseTime(r.start.seek, &error)) return handBack(error);
    if (!r.start.start.empty() && !tools::parseRowPlace(r.start.start, &error)) return handBack(error);
    if (!plan(*job, &error)) return handBack(face::moduleName() + ": " + error);
    if (job->takes.empty()) {
        job->result = job->zip.finish();
        job->finished = true;
        return handBack("");
    }
    beginTake(*job);
    return handBack("");
}

// Renders on for about `frames` card frames; returns how far the render is,
// 0 to 1 (1: finished).
FACE_EXPORT double muzak_render_step(uint32_t frames) {
    if (!job) return 1;
    for (uint32_t rendered = 0; !job->finished && rendered < frames;) {
        host::Playback& song = *job->song;
        if (song.musicEnded(job->music.musicEnd())) {
            endTake(*job);
            continue;
        }
        const uint64_t before = song.frames();
        song.advance(std::size_t(std::min<uint64_t>(job->music.end - song.frames(), 8192)), job->wav.get());
        rendered += uint32_t(song.frames() - before);
        job->done += double(song.frames() - before);
    }
    if (job->finished) return 1;
    return job->total > 0 ? std::min(0.999, job->done / job->total) : 0;
}

FACE_EXPORT const uint8_t* muzak_render_data() { return job ? job->result.data() : nullptr; }
FACE_EXPORT uint32_t muzak_render_size() { return job ? uint32_t(job->result.size()) : 0; }
// What muzak-render would say about the start on its standard error.
FACE_EXPORT const char* muzak_render_note() { return handBack(job ? job->music.note : ""); }
FACE_EXPORT void muzak_render_end() { job.reset(); }
