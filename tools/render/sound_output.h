// The card's frames on their way to the sound file: converted to the output
// rate where it differs and written. A conversion runs on a thread of its
// own with the writes, so that it takes its time beside the card's mix
// rather than after it (at the card's rate the writes cost less than the
// hand-over: a 120 s render took 1.08x as long through a thread). The first
// failure stops all writing.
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
    ~SoundOutput() { stopWriter(); }

    // `framesExpected`: what the render may come to at the card's rate (0:
    // not known), for the file's choice of header. Unless `replace`, a
    // regular file already at `path` stays as it is and is an error.
    bool open(const std::string& path, int cardRate, int rate, uint64_t framesExpected, std::string* error,
              bool replace = true);
    void put(const float* frames, std::size_t count) override;
    // False once a write has failed (told a little after the write, which
    // happens on the writer's thread).
    bool ok() const { return !failed_.load(std::memory_order_relaxed); }
    // Why; only after finish() or discard().
    const std::string& error() const { return file_.error(); }
    // Writes what the converter holds back and finishes the file.
    bool finish();
    // Ends the file unfinished and removes it.
    void discard();

private:
    // Frames handed over a block at a time: a few hundred milliseconds of
    // sound at most wait between the mix and the file.
    static constexpr std::size_t blockFrames = 16384;
    static constexpr std::size_t blocksWaitingAtMost = 8;

    void handOver();
    void writeLoop();
    void writeBlock(const std::vector<float>& block);
    void stopWriter();

    audio::SoundFileWriter file_;
    std::unique_ptr<audio::Resampler> resampler_;
    std::vector<float> filling_;  // the mix's side: the block being filled
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::vector<float>> waiting_;  // full blocks, oldest first
    std::vector<std::vector<float>> spare_;   // written blocks, for reuse
    bool closing_ = false;
    std::atomic<bool> failed_{false};
    std::thread writer_;
};

}  // namespace render
