#include "audio/machine_sound.h"

#include <cmath>

#include <SDL.h>

#include "audio/quiet_stderr.h"

namespace audio {

void MachineSound::start() {
    if (started_) return;
    started_ = true;
    QuietStderr quiet;
    silenceSoundLibraries();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        clock_.start();
        return;
    }
    // Asked for at the card's own rate with no changes allowed: SDL converts
    // to whatever the device runs at.
    SDL_AudioSpec want{};
    want.freq = int(std::lround(machine_.frameRate()));
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = fill;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        clock_.start();
        return;
    }
    SDL_PauseAudioDevice(device_, 0);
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
    sound->machine_.render(reinterpret_cast<float*>(stream), std::size_t(bytes) / (2 * sizeof(float)));
}

}  // namespace audio
