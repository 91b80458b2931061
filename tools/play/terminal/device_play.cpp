#include "tools/play/terminal/device_play.h"

#include <SDL.h>
#include <unistd.h>

#include <cmath>
#include <utility>

#include "audio/card_device.h"
#include "audio/quiet_stderr.h"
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

bool DevicePlay::open(const std::string& device, std::string* error) {
    if (!initAudio(nullptr, error)) return false;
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
    if (stopRequested_) feed_.stop();
    const std::size_t done = feed_.fill(out, frames);
    publishProgress();  // a move while paused too shows where it landed
    if (feed_.over() && done == 0 && !finished_) {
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
    Effect effect = feed_.act(*action);
    if (effect.stop || effect.panel != Panel::none || effect.fileStep != 0 || !effect.note.empty()) {
        {
            std::lock_guard lock(progressLock_);
            effects_.push_back(std::move(effect));
        }
        notify();
    }
}

void DevicePlay::publishProgress() {
    Levels levels{};
    if (measuring_)
        levels = fallenLevels(shownLevels_, voiceLevels(song_.machine().card(), channels_.voices), bufferSeconds());
    shownLevels_ = levels;
    std::lock_guard lock(progressLock_);
    progress_.position = song_.position();
    progress_.frames = feed_.playedFrames();
    progress_.passStartFrame = song_.passStartFrame();
    progress_.passes = song_.passes();
    progress_.fading = ending();
    progress_.mix = feed_.mix();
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
