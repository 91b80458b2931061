/*
 * Frames go straight to the file when the two rates agree, otherwise through a resampler that
 * open() makes. The resampler holds some back until finish(), so the calls must run open, put,
 * finish.
 */
#include "tools/render/sound_output.h"

namespace render {

bool SoundOutput::open(const std::string& path, int cardRate, int rate, uint64_t framesExpected,
                       std::string* error, bool replace) {
    if (rate != cardRate) {
        resampler_ = std::make_unique<audio::Resampler>(cardRate, rate);
        if (!resampler_->ok()) {
            *error = "cannot convert " + std::to_string(cardRate) + " Hz to " + std::to_string(rate) + " Hz";
            return false;
        }
        // The + 1 covers the division's rounding down: 44100 frames at 44100 Hz become 48001 for
        // 48000 Hz.
        framesExpected = framesExpected * uint64_t(rate) / uint64_t(cardRate) + 1;
    }
    return file_.open(path, rate, error, framesExpected, replace);
}

void SoundOutput::put(const float* frames, std::size_t count) {
    if (count == 0 || !ok()) return;
    if (!resampler_) {
        file_.write(frames, count);
        return;
    }
    const auto& converted = resampler_->convert(frames, count);
    // The converter's result counts single values, two to a frame.
    file_.write(converted.data(), converted.size() / 2);
}

bool SoundOutput::finish() {
    // After a failure the tail is dropped, but the file is still closed.
    if (resampler_ && ok()) {
        const auto& rest = resampler_->flush();
        file_.write(rest.data(), rest.size() / 2);
    }
    return file_.close();
}

}  // namespace render
