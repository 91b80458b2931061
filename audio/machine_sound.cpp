#include "audio/machine_sound.h"

#include <cmath>

#include <SDL.h>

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
    SDL_PauseAudioDevice(device_, 0);
}

std::string MachineSound::openDevice() {
    silenceSoundLibraries();
    // SDL's handlers would take SIGINT and SIGTERM for a quit event that
    // nobody reads: the launcher's signals are its own.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return SDL_GetError();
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
    if (device_ != 0) return {};
    std::string why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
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
    sound->machine_.render(reinterpret_cast<float*>(stream), std::size_t(bytes) / (2 * sizeof(float)));
}

}  // namespace audio
