#include "tools/render/sound_output.h"

#include <cstring>

namespace render {

bool SoundOutput::open(const std::string& path, int cardRate, int rate, uint64_t framesExpected,
                       std::string* error, bool replace) {
    if (rate != cardRate) {
        resampler_ = std::make_unique<audio::Resampler>(cardRate, rate);
        if (!resampler_->ok()) {
            *error = "cannot convert " + std::to_string(cardRate) + " Hz to " + std::to_string(rate) + " Hz";
            return false;
        }
        framesExpected = framesExpected * uint64_t(rate) / uint64_t(cardRate) + 1;
    }
    if (!file_.open(path, rate, error, framesExpected, replace)) return false;
    if (resampler_) {
        filling_.reserve(2 * blockFrames);
        writer_ = std::thread([this] { writeLoop(); });
    }
    return true;
}

void SoundOutput::put(const float* frames, std::size_t count) {
    if (!resampler_) {
        if (count > 0 && ok() && !file_.write(frames, count)) failed_ = true;
        return;
    }
    while (count > 0 && ok()) {
        const std::size_t room = blockFrames - filling_.size() / 2;
        const std::size_t n = std::min(room, count);
        filling_.insert(filling_.end(), frames, frames + 2 * n);
        frames += 2 * n;
        count -= n;
        if (filling_.size() == 2 * blockFrames) handOver();
    }
}

// The full block goes to the writer; the mix waits only when the writer is
// that many blocks behind.
void SoundOutput::handOver() {
    std::unique_lock hold(lock_);
    changed_.wait(hold, [&] { return waiting_.size() < blocksWaitingAtMost || failed_; });
    waiting_.push_back(std::move(filling_));
    if (!spare_.empty()) {
        filling_ = std::move(spare_.back());
        spare_.pop_back();
    } else {
        filling_ = {};
        filling_.reserve(2 * blockFrames);
    }
    filling_.clear();
    changed_.notify_all();
}

void SoundOutput::writeLoop() {
    std::unique_lock hold(lock_);
    for (;;) {
        changed_.wait(hold, [&] { return !waiting_.empty() || closing_; });
        if (waiting_.empty()) return;
        std::vector<float> block = std::move(waiting_.front());
        waiting_.pop_front();
        changed_.notify_all();
        hold.unlock();
        if (!failed_) writeBlock(block);
        hold.lock();
        spare_.push_back(std::move(block));
    }
}

void SoundOutput::writeBlock(const std::vector<float>& block) {
    const auto& converted = resampler_->convert(block.data(), block.size() / 2);
    if (!file_.write(converted.data(), converted.size() / 2)) failed_ = true;
}

void SoundOutput::stopWriter() {
    if (!writer_.joinable()) return;
    {
        std::lock_guard hold(lock_);
        closing_ = true;
        changed_.notify_all();
    }
    writer_.join();
}

bool SoundOutput::finish() {
    if (ok() && !filling_.empty()) handOver();
    stopWriter();
    if (resampler_ && ok()) {
        const auto& rest = resampler_->flush();
        if (!file_.write(rest.data(), rest.size() / 2)) failed_ = true;
    }
    return file_.close();
}

void SoundOutput::discard() {
    {
        std::lock_guard hold(lock_);
        waiting_.clear();
    }
    stopWriter();
    file_.discard();
}

}  // namespace render
