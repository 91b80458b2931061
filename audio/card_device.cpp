/*
 * Brings up SDL's audio subsystem, then opens a device on it; initCardAudio() has to succeed
 * first. A failed open drops the subsystem again, so the caller has nothing left to quit.
 */
#include "audio/card_device.h"

#include "audio/quiet_stderr.h"

namespace audio {

std::string initCardAudio() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    QuietStderr quiet;
    silenceSoundLibraries();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return SDL_GetError();
    return {};
}

SDL_AudioDeviceID openCardDevice(const char* name, int rate, SDL_AudioCallback fill, void* userdata,
                                 SDL_AudioSpec* have, std::string* why) {
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    // Frames per callback, not bytes: at 48000 Hz each call covers about 21 ms.
    want.samples = 1024;
    want.callback = fill;
    want.userdata = userdata;
    SDL_AudioDeviceID device;
    {
        QuietStderr quiet;
        device = SDL_OpenAudioDevice(name, 0, &want, have, 0);
    }
    if (device == 0) {
        *why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    return device;
}

}  // namespace audio
