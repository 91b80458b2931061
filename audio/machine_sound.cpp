/*
 * Moves the machine on from one of two drivers: SDL's callback calling render(), or clock_ where
 * no device opened. device_ tells which one runs, so stop() undoes only that one, and started_
 * turns a repeated start() or stop() into nothing.
 */
#include "audio/machine_sound.h"

#include <cmath>

#include <SDL.h>

#include "audio/card_device.h"
#include "audio/quiet_stderr.h"
#include "platform/host/diagnostics.h"

namespace audio {

void MachineSound::start() {
    if (started_) return;
    started_ = true;
    std::string why;
    {
        QuietStderr quiet;
        why = openDevice();
    }
    if (device_ == 0) {
        host::diagnose("no sound device (" + why + "): playing silently");
        clock_.start();
        return;
    }
    // SDL opens a device paused; fill() is first called after this.
    SDL_PauseAudioDevice(device_, 0);
}

// SDL's signal handlers stay off: the launcher's signals are its own.
std::string MachineSound::openDevice() {
    if (std::string why = initCardAudio(); !why.empty()) return why;
    SDL_AudioSpec have{};
    std::string why;
    device_ = openCardDevice(nullptr, int(std::lround(machine_.frameRate())), fill, this, &have, &why);
    return why;
}

void MachineSound::stop() {
    if (!started_) return;
    started_ = false;
    if (device_ == 0) {
        clock_.stop();
        return;
    }
    QuietStderr quiet;
    SDL_CloseAudioDevice(device_);  // waits for a callback under way
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void MachineSound::fill(void* self, uint8_t* stream, int bytes) {
    auto* sound = static_cast<MachineSound*>(self);
    // A stereo frame is two floats, 8 bytes: 8192 bytes ask for 1024 frames.
    sound->machine_.render(reinterpret_cast<float*>(stream), std::size_t(bytes) / (2 * sizeof(float)));
}

}  // namespace audio
