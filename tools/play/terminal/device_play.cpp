#include "tools/play/terminal/device_play.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "audio/card_device.h"
#include "audio/quiet_stderr.h"
#include "player/player_data.h"
#include "tools/common/heard_channels.h"
#include "tools/play/jumps.h"
#include "tools/play/voice_levels.h"

namespace play {

namespace {

// How long an ESC waits for the rest of a sequence before it is the Esc key:
// a terminal sends a sequence's bytes together, a person cannot type so fast.
constexpr std::chrono::milliseconds escapeWait{100};

bool initAudio(std::string* driver, std::string* error) {
    if (std::string why = audio::initCardAudio(); !why.empty()) {
        *error = "no sound driver: " + why;
        return false;
    }
    if (driver) *driver = SDL_GetCurrentAudioDriver();
    return true;
}

}  // namespace

void DevicePlay::Pending::put(const float* frames, std::size_t count) {
    std::size_t take = std::size_t(std::min<uint64_t>(count, limit));
    limit -= take;
    samples.insert(samples.end(), frames, frames + 2 * take);
}

bool DevicePlay::open(const std::string& device, std::string* error) {
    if (!initAudio(nullptr, error)) return false;
    setEnd();
    SDL_AudioSpec have{};
    std::string why;
    device_ = audio::openCardDevice(device.empty() ? nullptr : device.c_str(), int(std::lround(song_.frameRate())),
                                    fill, this, &have, &why);
    if (device_ == 0) {
        *error = (device.empty() ? std::string("cannot open the sound device: ")
                                 : "cannot open the sound device '" + device + "': ") +
                 why;
        return false;
    }
    bufferFrames_ = have.samples;
    deviceRate_ = have.freq;
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void DevicePlay::close() {
    if (device_ == 0) return;
    audio::QuietStderr quiet;
    SDL_CloseAudioDevice(device_);  // waits for a callback under way
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

double DevicePlay::bufferSeconds() const { return deviceRate_ ? double(bufferFrames_) / deviceRate_ : 0; }

Progress DevicePlay::progress() const {
    std::lock_guard lock(progressLock_);
    return progress_;
}

std::vector<Effect> DevicePlay::effects() {
    std::lock_guard lock(progressLock_);
    return std::exchange(effects_, {});
}

void DevicePlay::fill(void* self, uint8_t* stream, int bytes) {
    static_cast<DevicePlay*>(self)->fill(reinterpret_cast<float*>(stream), std::size_t(bytes) / (2 * sizeof(float)));
}

// The keys first, then the frames played so far, and more played where they
// do not suffice; after the end, silence.
void DevicePlay::fill(float* out, std::size_t frames) {
    takeKeys();
    applyMix();
    if (ending()) mix_.paused = false;
    if (mix_.paused) {
        std::fill(out, out + 2 * frames, 0.0f);
        publishProgress();  // a move while paused shows where it landed
        return;
    }
    std::size_t done = 0;
    while (done < frames) {
        std::size_t ready = (pending_.samples.size() - pending_.read) / 2;
        if (ready > 0) {
            std::size_t n = std::min(ready, frames - done);
            std::memcpy(out + 2 * done, pending_.samples.data() + pending_.read, 2 * n * sizeof(float));
            pending_.read += 2 * n;
            done += n;
            continue;
        }
        pending_.samples.clear();
        pending_.read = 0;
        if (ending_) break;
        if (song_.musicEnded(end_) || stopRequested_) {
            beginEnd();
            continue;
        }
        playAtLeast(frames - done);
    }
    std::fill(out + 2 * done, out + 2 * frames, 0.0f);
    publishProgress();
    if (ending_ && done == 0 && !finished_) {
        finished_ = true;
        notify();
    }
}

// The bytes typed since the last buffer, each key acted on as it completes;
// a lone ESC is the Esc key once no byte has followed it for a moment.
void DevicePlay::takeKeys() {
    if (!keys_) return;
    uint8_t bytes[64];
    const std::size_t count = keys_->take(bytes, sizeof bytes);
    const auto now = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < count; ++i)
        if (auto key = decoder_.feed(bytes[i])) press(*key);
    if (count > 0 && decoder_.pending()) escapeDeadline_ = now + escapeWait;
    if (decoder_.pending() && now >= escapeDeadline_)
        if (auto key = decoder_.expire()) press(*key);
}

void DevicePlay::press(Key key) {
    auto action = controls_.press(key);
    if (!action) return;
    const bool looping = mix_.looping;
    Effect effect = perform(*action, mix_, channels_, ending());
    if (mix_.looping != looping) setEnd();
    if (effect.stop) requestStop();
    if (effect.jump) jump(*effect.jump);
    if (effect.stop || effect.panel != Panel::none || effect.fileStep != 0 || !effect.note.empty()) {
        {
            std::lock_guard lock(progressLock_);
            effects_.push_back(std::move(effect));
        }
        notify();
    }
}

// The mix the keys (or the command line) set, before the buffer's first
// frame is played.
void DevicePlay::applyMix() {
    if (mix_.heard != heardOnCard_) {
        tools::hearChannels(song_.machine().card(), mix_.heard);
        heardOnCard_ = mix_.heard;
    }
    if (mix_.gainDb != gainOnCard_) {
        song_.setGain(mix_.gainDb);
        gainOnCard_ = mix_.gainDb;
    }
}

// Where the music ends: the plan's end, none while looping; a loop let go
// of when the plan has no end either ends at the end of the pass under way.
void DevicePlay::setEnd() {
    const bool planEnds = plan_.end.passes != 0 || plan_.end.frames != UINT64_MAX;
    if (mix_.looping) end_ = {0, UINT64_MAX};
    else if (planEnds) end_ = plan_.end;
    else end_ = {song_.passes() + 1, UINT64_MAX};
    pending_.limit = musicFramesLeft();
}

void DevicePlay::jump(Jump jump) {
    if (ending_) return;
    // The frames owed reach the pending buffer before the song moves; they
    // are dropped with it.
    song_.flush();
    land(song_, jump, end_);
    pending_.samples.clear();
    pending_.read = 0;
    pending_.limit = musicFramesLeft();
}

// Up to the next timer interrupt, or to the last frame of the seconds asked
// for, as muzak-render plays them, so that the music ends (and the fade
// begins) at the frame where a render's does.
void DevicePlay::playAtLeast(std::size_t frames) {
    uint64_t target = song_.frames() + frames;
    while (song_.frames() < target && !song_.musicEnded(end_))
        song_.advance(std::size_t(std::min<uint64_t>(musicFramesLeft(), SIZE_MAX)), &pending_);
    song_.flush();
}

uint64_t DevicePlay::musicFramesLeft() const { return end_.frames - std::min(end_.frames, song_.frames()); }

void DevicePlay::beginEnd() {
    publishProgress();  // the time where the music ended, which the fade's line keeps
    ending_ = true;
    pending_.limit = UINT64_MAX;
    if (plan_.fade) song_.stop(&pending_);
}

void DevicePlay::publishProgress() {
    Levels levels{};
    if (measuring_) levels = voiceLevels(song_.machine().card(), channels_.voices);
    std::lock_guard lock(progressLock_);
    progress_.position = song_.position();
    if (!ending_) progress_.frames = std::min(song_.frames(), end_.frames);
    progress_.passStartFrame = song_.passStartFrame();
    progress_.passes = song_.passes();
    progress_.fading = ending_;
    progress_.mix = mix_;
    progress_.prompt = controls_.prompt();
    progress_.levels = levels;
}

void DevicePlay::notify() {
    if (int fd = notifyFd_; fd >= 0 && write(fd, "n", 1) < 0) {
        // A full pipe has a byte to wake the reader already.
    }
}

bool listDevices(std::vector<std::string>* names, std::string* driver, std::string* error) {
    if (!initAudio(driver, error)) return false;
    int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 0)) names->push_back(name);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (count < 0) {
        *error = "the " + *driver + " driver does not list its devices";
        return false;
    }
    return true;
}

}  // namespace play
