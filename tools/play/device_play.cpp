#include "tools/play/device_play.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/card_device.h"
#include "audio/quiet_stderr.h"
#include "player/player_data.h"

namespace play {

namespace {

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
    pending_.limit = musicFramesLeft();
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

void DevicePlay::fill(void* self, uint8_t* stream, int bytes) {
    static_cast<DevicePlay*>(self)->fill(reinterpret_cast<float*>(stream), std::size_t(bytes) / (2 * sizeof(float)));
}

// Hands the device the frames played so far and plays on where they do not
// suffice; after the end, silence.
void DevicePlay::fill(float* out, std::size_t frames) {
    applyRequests();
    if (paused_ && !ending_) {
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
        if (song_.musicEnded(plan_.end) || stopRequested_) {
            beginEnd();
            continue;
        }
        playAtLeast(frames - done);
    }
    std::fill(out + 2 * done, out + 2 * frames, 0.0f);
    publishProgress();
    if (ending_ && done == 0 && !finished_) {
        finished_ = true;
        if (int fd = finishedFd_; fd >= 0 && write(fd, "f", 1) < 0) {
            // A full pipe has a byte to wake the reader already.
        }
    }
}

void DevicePlay::requestJump(Jump jump) {
    std::lock_guard lock(jumpLock_);
    jumps_.push_back(jump);
}

// What the main flow asked for since the last buffer, before the buffer's
// first frame is played.
void DevicePlay::applyRequests() {
    uint32_t heard = heard_;
    if (heard != heardOnCard_) {
        for (int voice = 0; voice < 32; ++voice) song_.machine().card().setMuted(voice, !(heard >> voice & 1));
        heardOnCard_ = heard;
    }
    if (double gain = gainDb_; gain != gainOnCard_) {
        song_.setGain(gain);
        gainOnCard_ = gain;
    }
    std::vector<Jump> jumps;
    {
        // The main flow holds the lock only to add one; should it hold it
        // now, the jumps wait a buffer rather than the device.
        std::unique_lock lock(jumpLock_, std::try_to_lock);
        if (lock.owns_lock()) jumps.swap(jumps_);
    }
    for (Jump j : jumps) jump(j);
}

// The order list's next entry after the order under way that holds a
// pattern.
std::optional<int> DevicePlay::nextOrder() const {
    for (int order = song_.position().order + 1; order < int(playerData.orderCount); ++order)
        if (playerData.orderList[order] < orderSkip) return order;
    return std::nullopt;
}

void DevicePlay::jump(Jump jump) {
    if (ending_) return;
    // The frames owed reach the pending buffer before the song moves; they
    // are dropped with it.
    song_.flush();
    const host::MusicEnd& end = plan_.end;
    const uint64_t now = song_.frames();
    switch (jump.kind) {
    case Jump::songStart: song_.seek(0, end); break;
    case Jump::by: {
        const uint64_t step = uint64_t(std::llround(std::abs(jump.seconds) * song_.frameRate()));
        if (jump.seconds < 0) song_.seek(now > step ? now - step : 0, end);
        else song_.seek(now + step, end);  // false at the music's end: the fade follows
        break;
    }
    case Jump::previousOrder: {
        // Where the song first played it; the song's start before the first.
        uint64_t to = 0;
        for (int order = song_.position().order - 1; order >= 0; --order)
            if (auto frame = song_.firstReadFrame(order, -1); frame && playerData.orderList[order] < orderSkip) {
                to = *frame;
                break;
            }
        song_.seek(to, end);
        break;
    }
    case Jump::nextOrder: {
        auto order = nextOrder();
        if (!order) break;
        if (auto frame = song_.firstReadFrame(*order, -1)) {
            song_.seek(*frame, end);
            break;
        }
        // An order not played so far is looked for up to the end of the
        // next pass; where the song does not play it, it goes back to
        // where it stood.
        host::MusicEnd search = end;
        unsigned bound = song_.passes() + 2;
        search.passes = end.passes ? std::min(end.passes, bound) : bound;
        if (!song_.seekRow(*order, -1, search)) song_.seek(now, end);
        break;
    }
    }
    pending_.samples.clear();
    pending_.read = 0;
    pending_.limit = musicFramesLeft();
}

// Up to the next timer interrupt, or to the last frame of the seconds asked
// for, as muzak-render plays them, so that the music ends (and the fade
// begins) at the frame where a render's does.
void DevicePlay::playAtLeast(std::size_t frames) {
    uint64_t target = song_.frames() + frames;
    while (song_.frames() < target && !song_.musicEnded(plan_.end))
        song_.advance(std::size_t(std::min<uint64_t>(musicFramesLeft(), SIZE_MAX)), &pending_);
    song_.flush();
}

uint64_t DevicePlay::musicFramesLeft() const { return plan_.end.frames - std::min(plan_.end.frames, song_.frames()); }

void DevicePlay::beginEnd() {
    publishProgress();  // the time where the music ended, which the fade's line keeps
    ending_ = true;
    pending_.limit = UINT64_MAX;
    if (plan_.fade) song_.stop(&pending_);
}

void DevicePlay::publishProgress() {
    std::lock_guard lock(progressLock_);
    progress_.position = song_.position();
    if (!ending_) progress_.frames = std::min(song_.frames(), plan_.end.frames);
    progress_.passStartFrame = song_.passStartFrame();
    progress_.passes = song_.passes();
    progress_.fading = ending_;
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
