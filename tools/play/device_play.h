// A module on the sound device: the SDL device's callback moves the song on
// by exactly the frames the device asks for, so the device hears what
// muzak-render would write, and the end (the passes or the seconds asked
// for, or a stop) is followed by the launcher's fade.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/playback.h"
#include "tools/play/commands.h"

namespace play {

struct Plan {
    // Passes of the song (0: for ever) and the frame the music stops at
    // (UINT64_MAX: none), whichever comes first; then the fade.
    host::MusicEnd end;
    bool fade = true;
};

// What the device has been given so far.
struct Progress {
    host::SongPosition position{-1, -1, 0, 0, 0, 0};
    uint64_t frames = 0;          // music frames handed to the device
    uint64_t passStartFrame = 0;  // where the pass under way began
    unsigned passes = 0;          // passes completed
    bool fading = false;
};

class DevicePlay {
public:
    // `song` is loaded and started; from open() on only the device's
    // callback touches it, until close().
    DevicePlay(host::Playback& song, Plan plan) : song_(song), plan_(plan) {}
    DevicePlay(const DevicePlay&) = delete;
    DevicePlay& operator=(const DevicePlay&) = delete;
    ~DevicePlay() { close(); }

    // Opens `device` (empty: the default) at the card's rate and starts it.
    bool open(const std::string& device, std::string* error);
    void close();

    // Ends the music at the next buffer: the fade, then silence.
    void requestStop() {
        stopRequested_ = true;
        paused_ = false;
    }
    // From the next buffer on, silence, and the song stands where it is
    // until resumed (its time does not run meanwhile); not during the fade.
    void setPaused(bool paused) { paused_ = paused; }
    bool paused() const { return paused_; }
    // The channels in the mix from the next buffer on, bit c - 1 for
    // channel c (on voice c - 1); the card still takes every write for the
    // others.
    void setHeard(uint32_t channels) { heard_ = channels; }
    uint32_t heard() const { return heard_; }
    // Jumps at the start of the next buffer, in the order asked for; none
    // during the fade.
    void requestJump(Jump jump);
    // The output gain from the next buffer on, before the card's limiter.
    void setGain(double decibels) { gainDb_ = decibels; }
    double gainDb() const { return gainDb_; }
    // A byte is written to `fd` when finished() becomes true.
    void notifyFinished(int fd) { finishedFd_ = fd; }
    // The fade (or the end) has been handed to the device, and a buffer of
    // silence after it.
    bool finished() const { return finished_; }
    // How long the device takes to play a buffer.
    double bufferSeconds() const;
    Progress progress() const;

private:
    class Pending final : public host::FrameSink {
    public:
        void put(const float* frames, std::size_t count) override;
        std::vector<float> samples;
        std::size_t read = 0;        // samples handed on
        uint64_t limit = UINT64_MAX;  // frames that may still be taken
    };
    static void fill(void* self, uint8_t* stream, int bytes);
    void fill(float* out, std::size_t frames);
    void playAtLeast(std::size_t frames);
    uint64_t musicFramesLeft() const;
    void beginEnd();
    void publishProgress();
    void applyRequests();
    void jump(Jump jump);
    std::optional<int> nextOrder() const;

    host::Playback& song_;
    Plan plan_;
    uint32_t device_ = 0;
    int bufferFrames_ = 0;
    int deviceRate_ = 0;
    Pending pending_;
    bool ending_ = false;  // the callback's own: the music is over
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> paused_{false};
    std::atomic<uint32_t> heard_{UINT32_MAX};
    uint32_t heardOnCard_ = UINT32_MAX;  // the callback's own
    std::atomic<double> gainDb_{0};
    double gainOnCard_ = std::nan("");   // the callback's own; none yet, so the first buffer sets it
    std::mutex jumpLock_;
    std::vector<Jump> jumps_;
    std::atomic<int> finishedFd_{-1};
    mutable std::mutex progressLock_;
    Progress progress_;
};

// The names of the output devices of SDL's audio driver, or the reason
// there are none to list.
bool listDevices(std::vector<std::string>* names, std::string* driver, std::string* error);

}  // namespace play
