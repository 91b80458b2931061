// A module on the sound device: the SDL device's callback takes exactly the
// frames the device asks for from the song's feed (tools/play/sound_feed.h),
// so the device hears what muzak-render would write, and the end (the
// passes or the seconds asked for, or a stop) is followed by the launcher's
// fade.
//
// The keys are taken by the device's own thread, at the start of every
// buffer and before its first frame: a key that has come is heard in that
// very buffer, however late the rest of the program is to run, and its
// bytes may come in pieces over several buffers. What a key asks of the
// front end (a panel, another file, a word) is handed on through effects().
#pragma once

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/playback.h"
#include "tools/play/commands.h"
#include "tools/play/controls.h"
#include "tools/play/key_decoder.h"
#include "tools/play/meters.h"
#include "tools/play/sound_feed.h"

namespace play {

// Where the keys come from: bytes as a terminal sends them.
class KeySource {
public:
    virtual ~KeySource() = default;
    // The bytes that have come since the last call, up to `room`, without
    // waiting: 0 when there are none.
    virtual std::size_t take(uint8_t* to, std::size_t room) = 0;
};

// What the device has been given so far, and what the keys have made of it.
struct Progress {
    host::SongPosition position{-1, -1, 0, 0, 0, 0};
    uint64_t frames = 0;          // music frames handed to the device
    uint64_t passStartFrame = 0;  // where the pass under way began
    unsigned passes = 0;          // passes completed
    bool fading = false;
    Mix mix;
    std::string prompt;           // a run of keys under way
    Levels levels{};              // each channel's, while the meters are asked for
};

class DevicePlay {
public:
    // `song` is loaded and started; from open() on only the device's
    // callback touches it, until close().
    DevicePlay(host::Playback& song, Plan plan, ChannelsOfSong channels)
        : song_(song), channels_(channels), feed_(song, plan, channels) {}
    DevicePlay(const DevicePlay&) = delete;
    DevicePlay& operator=(const DevicePlay&) = delete;
    ~DevicePlay() { close(); }

    // Before open(): the mix to begin with, and where the keys come from
    // (none: no keys).
    void setMix(const Mix& mix) { feed_.mix() = mix; }
    void takeKeysFrom(KeySource* keys) { keys_ = keys; }
    // Opens `device` (empty: the default) at the card's rate and starts it.
    bool open(const std::string& device, std::string* error);
    void close();

    // Ends the music at the next buffer: the fade, then silence.
    void requestStop() { stopRequested_ = true; }
    // The levels of the voices go with the progress from the next buffer on.
    void measureLevels(bool on) { measuring_ = on; }
    // A byte is written to `fd` when finished() becomes true and when an
    // effect waits.
    void notifyTo(int fd) { notifyFd_ = fd; }
    // What the keys asked of the front end since the last call.
    std::vector<Effect> effects();
    // The fade (or the end) has been handed to the device, and a buffer of
    // silence after it.
    bool finished() const { return finished_; }
    // How long the device takes to play a buffer.
    double bufferSeconds() const;
    Progress progress() const;

private:
    static void fill(void* self, uint8_t* stream, int bytes);
    void fill(float* out, std::size_t frames);
    void takeKeys();
    void press(Key key);
    bool ending() const { return feed_.ending() || stopRequested_; }
    void publishProgress();
    void notify();

    host::Playback& song_;
    const ChannelsOfSong channels_;
    uint32_t device_ = 0;
    int bufferFrames_ = 0;
    int deviceRate_ = 0;
    std::atomic<int> notifyFd_{-1};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> measuring_{false};

    // The callback's own from open() on.
    SoundFeed feed_;
    KeySource* keys_ = nullptr;
    KeyDecoder decoder_;
    Controls controls_;
    Levels shownLevels_{};  // the meters as the last buffer left them
    std::chrono::steady_clock::time_point escapeDeadline_{};

    mutable std::mutex progressLock_;  // over what follows
    Progress progress_;
    std::vector<Effect> effects_;
};

// The names of the output devices of SDL's audio driver, or the reason
// there are none to list.
bool listDevices(std::vector<std::string>* names, std::string* driver, std::string* error);

}  // namespace play
