// The card's frames on their way to the sound file: converted to the output
// rate where it differs, and written. The first failure stops all writing.
//
// A conversion costs about twice the card's mix, so it is cut into
// stretches that worker threads convert side by side while the mix goes
// on; each stretch is written when those before it are (by whichever
// worker finishes it last), so the file is the same bytes as a conversion
// in one go. At the card's rate the frames go straight to the file: a
// thread there cost more than it gave (a 120 s render took 1.08x as long).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/resampler.h"
#include "audio/sound_file.h"
#include "platform/host/machine.h"

namespace render {

class SoundOutput final : public host::FrameSink {
public:
    SoundOutput() = default;
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;
    ~SoundOutput() { stopWorkers(); }

    // `framesExpected`: what the render may come to at the card's rate (0:
    // not known), for the file's choice of header. Unless `replace`, a
    // regular file already at `path` stays as it is and is an error.
    bool open(const std::string& path, int cardRate, int rate, uint64_t framesExpected, std::string* error,
              bool replace = true, audio::Depth depth = audio::Depth::pcm16);
    void put(const float* frames, std::size_t count) override;
    // False once a write has failed (told a little after the write where a
    // worker made it).
    bool ok() const { return !failed_.load(std::memory_order_relaxed); }
    // Why; after finish() or discard().
    const std::string& error() const { return file_.error(); }
    // Writes what the converter holds back and finishes the file.
    bool finish();
    // Ends the file unfinished and removes it.
    void discard();

private:
    // A stretch of the input, the frames from `inFirst` on, and the output
    // frames [outFirst, outFirst + outCount) that only it reads.
    struct Stretch {
        std::vector<float> in, out;
        int64_t inFirst = 0;
        uint64_t outFirst = 0;
        std::size_t outCount = 0;
        bool converted = false;
    };
    static constexpr std::size_t stretchFrames = 32768;  // input frames whose outputs a stretch makes

    std::unique_ptr<Stretch> startStretch(int64_t first);
    void handOver(std::unique_ptr<Stretch> stretch, uint64_t outEnd);
    void work();
    bool convertOne(std::unique_lock<std::mutex>& hold);
    void writeConverted(std::unique_lock<std::mutex>& hold);
    void stopWorkers();

    audio::SoundFileWriter file_;
    std::unique_ptr<audio::Resampler> resampler_;
    uint64_t framesIn_ = 0;
    std::unique_ptr<Stretch> filling_;  // the mix's side
    std::mutex lock_;
    // Apart, so that neither side wakes the other for nothing: a stretch
    // handed over wakes one idle worker, a stretch written the mix where it
    // waits for room.
    std::condition_variable stretchWaits_, roomMade_;
    std::deque<std::unique_ptr<Stretch>> stretches_;  // handed over, in the file's order
    std::vector<std::unique_ptr<Stretch>> spare_;     // written, for their buffers
    std::size_t nextToConvert_ = 0;                   // in stretches_
    bool writing_ = false, closing_ = false;
    std::atomic<bool> failed_{false};
    std::once_flag tableMade_;
    std::vector<std::thread> workers_;
};

}  // namespace render
