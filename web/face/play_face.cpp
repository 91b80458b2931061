// The calls of the AudioWorklet's instance: the module played a block at a
// time, the keys of muzak-play, the page's controls, and what the page shows
// of the play (the position, the status line, the voices' levels).
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "block_play.h"
#include "converted_play.h"
#include "face.h"
#include "tools/common/clock.h"
#include "tools/common/gain.h"
#include "tools/common/start_point.h"
#include "tools/play/controls.h"
#include "tools/play/status_line.h"
#include "tools/play/voice_levels.h"
#include "tools/render/module_info.h"

using face::handBack;

namespace {

face::BlockPlay player;
face::ConvertedPlay output(player);
play::Controls controls;
std::string note;  // about the last key, for the status line
int file = 0, files = 1;  // of the page's list of modules, from 1
int statusColumns = 0;    // what the status line is fitted to; 0: the whole line
unsigned orders = 0;      // the order list's entries up to its end, as muzak-play counts them

}  // namespace

// The module read last, from its start; false where the loader refuses it
// (which muzak_read() has refused already).
FACE_EXPORT bool muzak_begin() {
    std::string error;
    note.clear();
    const bool begun = player.begin(&error);
    orders = play::orderPositions(render::readModuleInfo(face::module().bytes()).orders);
    output.restart();
    return begun;
}

FACE_EXPORT void muzak_play(float* left, float* right, uint32_t frames) { output.play(left, right, frames); }

// The rate the sound leaves at, where it is not the card's (0: the card's).
FACE_EXPORT void muzak_set_output_rate(int rate) { output.setRate(rate); }

FACE_EXPORT void muzak_seek(double seconds) {
    player.seek(uint64_t(std::llround(std::max(0.0, seconds) * player.frameRate())));
    output.restart();
}

// Row -1: wherever the song first plays the order.
FACE_EXPORT void muzak_seek_row(int order, int row) {
    player.seekRow(order, row);
    output.restart();
}

// A time as --seek takes it ("75", "1:15.5"); nothing, or why not.
FACE_EXPORT const char* muzak_seek_time(const char* text) {
    std::string error;
    auto seconds = tools::parseTime(text, &error);
    if (!seconds) return handBack(error);
    muzak_seek(*seconds);
    return handBack("");
}

// A place as --start takes it ("12", "12:32"); nothing, or why not.
FACE_EXPORT const char* muzak_seek_place(const char* text) {
    std::string error;
    auto place = tools::parseRowPlace(text, &error);
    if (!place) return handBack(error);
    muzak_seek_row(place->order, place->row);
    return handBack("");
}

FACE_EXPORT void muzak_pause(bool paused) {
    if (!player.ending()) player.mix().paused = paused;
}
FACE_EXPORT void muzak_stop() { player.stop(); }
FACE_EXPORT void muzak_set_loop(bool looping) {
    player.mix().looping = looping;
    player.applyMix();
}

// Bit c - 1 for channel c.
FACE_EXPORT void muzak_set_heard(uint32_t channels) {
    player.mix().heard = channels;
    player.applyMix();
}

FACE_EXPORT void muzak_set_gain(double decibels) {
    player.mix().gainDb = std::clamp(decibels, tools::minGainDb, tools::maxGainDb);
    player.applyMix();
}

namespace {

// What an action of the key map does here; what it asks of the page (a
// panel, another file) comes back as {"panel": "keys"|"meters"|"rows"|
// "facts"|"", "fileStep": -1|0|1, "keys": the keys' line for "keys"}.
const char* act(const std::optional<play::Action>& action) {
    nlohmann::json out = {{"panel", ""}, {"fileStep", 0}};
    if (!action || !player.ready()) return handBack(out.dump());
    play::Effect effect = player.act(*action);
    player.applyMix();
    if (effect.jump) output.restart();
    note = effect.note;
    static constexpr const char* panels[] = {"", "keys", "meters", "rows", "facts"};
    out["panel"] = panels[int(effect.panel)];
    out["fileStep"] = effect.fileStep;
    if (effect.panel == play::Panel::keys) {
        int pages = 0;
        out["keys"] = play::keysLine(0, 0, &pages);
    }
    return handBack(out.dump());
}

}  // namespace

// A key as the browser names it (KeyboardEvent.key), through muzak-play's
// key map.
FACE_EXPORT const char* muzak_key(const char* name) { return act(controls.press(play::keyNamed(name))); }

// The page's buttons: an action of the key map by its name, with the
// channel (from 1) for the channels' own.
FACE_EXPORT const char* muzak_action(const char* name, int channel) {
    static constexpr std::pair<const char*, play::Action::Kind> names[] = {
        {"pause", play::Action::pause},       {"quit", play::Action::quit},
        {"loop", play::Action::loop},         {"songStart", play::Action::songStart},
        {"previousOrder", play::Action::previousOrder}, {"nextOrder", play::Action::nextOrder},
        {"mute", play::Action::toggleChannel}, {"solo", play::Action::soloChannel},
        {"hearAll", play::Action::hearAll},
    };
    for (auto [known, kind] : names)
        if (std::string_view(name) == known) return act(play::Action{kind, channel});
    return act(std::nullopt);
}

// Where the module stands in the page's list of modules, for the status
// line: `number` of `count`, from 1.
FACE_EXPORT void muzak_set_file(int number, int count) {
    file = number;
    files = count;
}

// The width of the page's status line, in characters as a terminal counts
// its columns (the last left free).
FACE_EXPORT void muzak_set_status_columns(int columns) { statusColumns = std::max(0, columns); }

// The keys' line, all on one.
FACE_EXPORT const char* muzak_keys() {
    int pages = 0;
    return handBack(play::keysLine(0, 0, &pages));
}

// Where the play stands, for the page's views, as one JSON object.
FACE_EXPORT const char* muzak_state() {
    if (!player.ready()) return handBack("{}");
    host::Playback& song = player.song();
    const host::SongPosition at = song.position();
    const host::ModuleSummary summary = song.summary();
    const play::Mix& mix = player.mix();
    const double rate = player.frameRate();

    play::Status s;
    s.order = at.order;
    s.orders = orders;
    s.pattern = at.pattern;
    s.row = at.row;
    s.seconds = double(player.heardFrames()) / rate;
    s.length = double(player.firstPassFrames()) / rate;
    s.paused = mix.paused;
    s.fading = player.ending();
    s.looping = mix.looping;
    s.gainDb = mix.gainDb;
    s.played = summary.playedChannels;
    s.heard = mix.heard;
    s.prompt = controls.prompt();
    s.note = note;
    s.file = file;
    s.files = files;
    s.fileName = face::moduleName();

    const unsigned voices = song.machine().card().activeVoices();
    play::Levels levels = play::voiceLevels(song.machine().card(), voices);
    nlohmann::json levelList = nlohmann::json::array();
    for (unsigned c = 0; c < 32; ++c)
        levelList.push_back(mix.heard >> c & 1 ? std::round(levels[c] * 1000) / 1000 : 0.0);

    nlohmann::json out = {
        {"order", at.order},     {"pattern", at.pattern},  {"row", at.row},
        {"speed", at.speed},     {"tempo", at.tempo},      {"seconds", s.seconds},
        {"length", s.length},    {"paused", mix.paused},   {"ending", player.ending()},
        {"finished", player.finished()}, {"looping", mix.looping}, {"heard", mix.heard},
        {"played", summary.playedChannels}, {"solo", play::soloChannel(mix.heard, summary.playedChannels)},
        {"voices", voices}, {"gain", mix.gainDb},
        {"frame", player.heardFrames()}, {"status", play::statusLine(s, statusColumns)}, {"levels", levelList},
        {"name", face::moduleName()}, {"clock", tools::minutesAndSeconds(s.seconds)}, {"lengthClock", tools::minutesAndSeconds(s.length)},
    };
    return handBack(out.dump());
}
