/*
 * Runs blocks of stereo frames through one libsamplerate state, which carries the filter's history
 * from call to call. framesIn_ and framesOut_ add up over the whole stream, so flush() can correct
 * the final length once, at the end. Both calls return out_, whose contents last until the next
 * call.
 */
#include "audio/resampler.h"

#include <samplerate.h>

namespace audio {

Resampler::Resampler(int fromRate, int toRate) : fromRate_(fromRate), toRate_(toRate) {
    int error = 0;
    state_ = src_new(SRC_SINC_MEDIUM_QUALITY, 2, &error);
}

Resampler::~Resampler() {
    if (state_) src_delete(state_);
}

const std::vector<float>& Resampler::convert(const float* frames, std::size_t count) {
    out_.clear();
    framesIn_ += count;
    process(frames, count, false);
    return out_;
}

// The frames the filter still holds, then silence or a cut so that the
// output is exactly input frames x toRate / fromRate.
const std::vector<float>& Resampler::flush() {
    out_.clear();
    process(nullptr, 0, true);
    // Rounded down: 1000 frames from 44100 to 48000 Hz give 1088.
    const uint64_t total = framesIn_ * uint64_t(toRate_) / uint64_t(fromRate_);
    if (framesOut_ > total) {
        out_.resize(out_.size() - 2 * std::size_t(framesOut_ - total));
    } else {
        out_.resize(out_.size() + 2 * std::size_t(total - framesOut_), 0.0f);
    }
    framesOut_ = total;
    return out_;
}

void Resampler::process(const float* frames, std::size_t count, bool last) {
    if (!state_) return;
    SRC_DATA data{};
    data.src_ratio = double(toRate_) / double(fromRate_);
    data.end_of_input = last ? 1 : 0;
    data.data_in = frames;
    data.input_frames = long(count);
    for (;;) {
        // The extra 1024 frames leave room for output even in flush(), where no input remains.
        std::size_t room = std::size_t(double(data.input_frames) * data.src_ratio) + 1024;
        std::size_t at = out_.size();
        out_.resize(at + 2 * room);
        data.data_out = out_.data() + at;
        data.output_frames = long(room);
        if (src_process(state_, &data) != 0) {
            out_.resize(at);
            return;
        }
        out_.resize(at + 2 * std::size_t(data.output_frames_gen));
        framesOut_ += uint64_t(data.output_frames_gen);
        data.data_in += 2 * data.input_frames_used;
        data.input_frames -= data.input_frames_used;
        // Input used up ends an ordinary call; the last one goes on until a round yields nothing,
        // which shows the filter is drained.
        if (data.input_frames == 0 && (!last || data.output_frames_gen == 0)) return;
    }
}

}  // namespace audio
