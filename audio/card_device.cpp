#include "audio/card_device.h"

#include <map>
#include <memory>

#include "audio/device_rate.h"
#include "audio/quiet_stderr.h"

namespace audio {

std::string initCardAudio() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    QuietStderr quiet;
    silenceSoundLibraries();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return SDL_GetError();
    return {};
}

namespace {

// What a device's callback reaches: the card's own callback, straight or
// through a converter where the device runs at another rate. Each lives
// until a later open finds its device closed.
struct DeviceFeed {
    SDL_AudioCallback fill;
    void* userdata;
    std::unique_ptr<DeviceRate> converter;
    static void callback(void* self, uint8_t* stream, int bytes) {
        auto* feed = static_cast<DeviceFeed*>(self);
        if (feed->converter)
            DeviceRate::fill(feed->converter.get(), stream, bytes);
        else
            feed->fill(feed->userdata, stream, bytes);
    }
};
std::map<SDL_AudioDeviceID, std::unique_ptr<DeviceFeed>> feeds;

}  // namespace

SDL_AudioDeviceID openCardDevice(const char* name, int rate, SDL_AudioCallback fill, void* userdata,
                                 SDL_AudioSpec* have, std::string* why) {
    std::erase_if(feeds, [](const auto& f) { return SDL_GetAudioDeviceStatus(f.first) == SDL_AUDIO_STOPPED; });
    auto feed = std::make_unique<DeviceFeed>(DeviceFeed{fill, userdata, nullptr});
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = DeviceFeed::callback;
    want.userdata = feed.get();
    SDL_AudioDeviceID device;
    {
        QuietStderr quiet;
        device = SDL_OpenAudioDevice(name, 0, &want, have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    }
    if (device == 0) {
        *why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    // The device opens paused: its callback does not run before this.
    if (have->freq != rate) feed->converter = std::make_unique<DeviceRate>(rate, have->freq, fill, userdata);
    feeds[device] = std::move(feed);
    return device;
}

}  // namespace audio
