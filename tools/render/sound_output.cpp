#include "tools/render/sound_output.h"

#include <algorithm>

namespace render {

namespace {

// Workers beside the mix: a conversion to 44,100 or 48,000 Hz takes two to
// four times the mix's time on one core. Five keep up with the mix of a few
// voices, the quickest; more gained nothing here, nor did stretches of a
// quarter the size.
unsigned workerCount() { return std::clamp(std::thread::hardware_concurrency(), 2u, 6u) - 1; }

}  // namespace

bool SoundOutput::open(const std::string& path, int cardRate, int rate, uint64_t framesExpected,
                       std::string* error, bool replace, audio::Depth depth) {
    if (rate != cardRate) {
        resampler_ = std::make_unique<audio::Resampler>(cardRate, rate, true);
        if (!resampler_->ok()) {
            *error = "cannot convert " + std::to_string(cardRate) + " Hz to " + std::to_string(rate) + " Hz";
            return false;
        }
        framesExpected = framesExpected * uint64_t(rate) / uint64_t(cardRate) + 1;
    }
    if (!file_.open(path, rate, error, framesExpected, replace, depth)) return false;
    if (resampler_) {
        startStretch(0);
        for (unsigned i = 0; i < workerCount(); ++i) workers_.emplace_back([this] { work(); });
    }
    return true;
}

// A stretch holds its input from the taps' reach before its first frame
// (silence before the song's start) to their reach after its last. Returns
// the stretch that was filling.
std::unique_ptr<SoundOutput::Stretch> SoundOutput::startStretch(int64_t first) {
    std::unique_ptr<Stretch> next;
    {
        // A written stretch's buffers again: fresh ones cost their pages'
        // faults, about as much as the conversion's whole thread.
        std::lock_guard hold(lock_);
        if (!spare_.empty()) {
            next = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    if (!next) next = std::make_unique<Stretch>();
    next->converted = false;
    next->inFirst = first - resampler_->taps();
    next->in.reserve(2 * (stretchFrames + 2 * std::size_t(resampler_->taps())));
    if (filling_) {
        const std::size_t overlap = 2 * 2 * std::size_t(resampler_->taps());
        next->in.assign(filling_->in.end() - std::ptrdiff_t(overlap), filling_->in.end());
    } else {
        next->in.assign(2 * std::size_t(resampler_->taps()), 0.0f);
    }
    std::swap(filling_, next);
    return next;
}

void SoundOutput::put(const float* frames, std::size_t count) {
    if (count == 0 || !ok()) return;
    if (!resampler_) {
        if (!file_.write(frames, count)) failed_ = true;
        return;
    }
    const int64_t taps = resampler_->taps();
    while (count > 0 && ok()) {
        // The stretch is whole with the frames its last output reads.
        const int64_t own = filling_->inFirst + taps;  // its first frame
        const int64_t whole = own + int64_t(stretchFrames) + taps;
        const int64_t have = filling_->inFirst + int64_t(filling_->in.size() / 2);
        const std::size_t n = std::min<std::size_t>(count, std::size_t(whole - have));
        filling_->in.insert(filling_->in.end(), frames, frames + 2 * n);
        frames += 2 * n;
        count -= n;
        framesIn_ += n;
        if (have + int64_t(n) == whole) {
            const int64_t next = own + int64_t(stretchFrames);
            std::unique_ptr<Stretch> whole = startStretch(next);
            handOver(std::move(whole), resampler_->firstOutputFrom(uint64_t(next)));
        }
    }
}

// A whole stretch to the workers, to make its outputs up to `outEnd`.
// Where the workers are that far behind, the mix converts with them
// until they are not.
void SoundOutput::handOver(std::unique_ptr<Stretch> stretch, uint64_t outEnd) {
    Stretch& s = *stretch;
    s.outFirst = resampler_->firstOutputFrom(uint64_t(s.inFirst + resampler_->taps()));
    s.outCount = std::size_t(outEnd - std::min(outEnd, s.outFirst));
    std::unique_lock hold(lock_);
    while (stretches_.size() >= 4 * workers_.size() && !failed_)
        if (!convertOne(hold)) roomMade_.wait(hold);
    stretches_.push_back(std::move(stretch));
    stretchWaits_.notify_one();
}

void SoundOutput::work() {
    std::unique_lock hold(lock_);
    for (;;) {
        stretchWaits_.wait(hold, [&] { return nextToConvert_ < stretches_.size() || closing_; });
        if (!convertOne(hold)) return;
    }
}

// The next stretch that no one converts yet, converted, and what is ready
// written; false where none waits.
bool SoundOutput::convertOne(std::unique_lock<std::mutex>& hold) {
    if (nextToConvert_ == stretches_.size()) return false;
    {
        Stretch& s = *stretches_[nextToConvert_++];
        hold.unlock();
        s.out.resize(2 * s.outCount);
        // The first worker to need the filter's rows makes them; the mix
        // has gone on meanwhile.
        std::call_once(tableMade_, [&] { resampler_->buildTable(); });
        if (ok()) resampler_->convertBlock(s.in.data(), s.inFirst, s.outFirst, s.outCount, s.out.data());
        hold.lock();
        s.converted = true;
    }
    writeConverted(hold);
    return true;
}

// Writes the stretches at the head that are converted, one writer at a time.
void SoundOutput::writeConverted(std::unique_lock<std::mutex>& hold) {
    while (!writing_ && !stretches_.empty() && stretches_.front()->converted) {
        std::unique_ptr<Stretch> s = std::move(stretches_.front());
        stretches_.pop_front();
        --nextToConvert_;
        writing_ = true;
        hold.unlock();
        if (ok() && !file_.write(s->out.data(), s->outCount)) failed_ = true;
        hold.lock();
        spare_.push_back(std::move(s));
        writing_ = false;
        roomMade_.notify_one();
    }
}

void SoundOutput::stopWorkers() {
    if (workers_.empty()) return;
    {
        std::lock_guard hold(lock_);
        closing_ = true;
        stretchWaits_.notify_all();
    }
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
}

bool SoundOutput::finish() {
    if (resampler_ && ok()) {
        // The last stretch, with silence after the input's end.
        filling_->in.resize(filling_->in.size() + 2 * 2 * std::size_t(resampler_->taps()), 0.0f);
        handOver(std::move(filling_), resampler_->outputFrames(framesIn_));
        // The mix is done: it converts what is left beside the workers.
        std::unique_lock hold(lock_);
        while (convertOne(hold)) {
        }
    }
    stopWorkers();
    return file_.close();
}

void SoundOutput::discard() {
    failed_ = true;
    stopWorkers();
    file_.discard();
}

}  // namespace render
