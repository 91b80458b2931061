// The card's frames on an SDL audio device, set up once for the launcher and
// the player: SDL's audio without its signal handlers and with the sound
// libraries quiet, and a device asked for at the card's own rate.
#pragma once

#include <SDL.h>

#include <string>

namespace audio {

// SDL's audio subsystem. The programs handle their signals themselves; the
// libraries' messages are kept off standard error. Empty on success, else
// SDL's reason.
std::string initCardAudio();

// Opens `name` (null: the default device) for interleaved stereo float frames
// at the card's `rate`. Where the device runs at another rate, `have` says
// that rate and the card's frames reach it through the project's converter
// (audio/device_rate.h), not SDL's, so that it sounds as muzak-render writes
// at that rate. `fill` gets `userdata` and is asked for frames at the card's
// rate. Returns 0 and SDL's reason in `why` where it cannot, and leaves the
// subsystem as it found it then.
SDL_AudioDeviceID openCardDevice(const char* name, int rate, SDL_AudioCallback fill, void* userdata,
                                 SDL_AudioSpec* have, std::string* why);

}  // namespace audio
