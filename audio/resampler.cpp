#include "audio/resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace audio {

namespace {

// The filter: 64 taps where the rate goes up (more, in proportion, where it
// goes down, as the cut-off falls with the output's Nyquist frequency), and
// a Kaiser window for a stop band 120 dB down. The pass band and the stop
// band lie symmetrically about the cut-off, so the images of everything up
// to the pass band's edge (0.878 of the cut-off: 18,070 Hz from the card's
// rate) fall in the stop band.
constexpr int tapsUp = 64;
constexpr double kaiserBeta = 12.27;  // 0.1102 x (120 dB - 8.7)
// Ratios with more phases than this take their taps between two table rows.
constexpr uint32_t exactRowsAtMost = 1024;
constexpr uint32_t interpolatedRows = 4096;

double besselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; term > 1e-21 * sum; ++k) {
        const double half = x / (2 * k);
        term *= half * half;
        sum += term;
    }
    return sum;
}

double sinc(double x) { return x == 0 ? 1 : std::sin(M_PI * x) / (M_PI * x); }


// The filter's state as the loop below moves it.
struct Window {
    const float* table;
    const float* in;
    int64_t first;
    int taps;
    uint32_t up, down, rows;
    bool interpolated;
    uint64_t base;
    uint32_t phase;
};


// Eight floats, four frames of two channels, added and multiplied lane by
// lane (GCC's and Clang's vector types: SIMD registers where the target has
// them, plain floats where not).
typedef float Lanes __attribute__((vector_size(32)));
constexpr std::size_t perLanes = sizeof(Lanes) / sizeof(float);

[[gnu::always_inline]] inline Lanes load(const float* at) {
    Lanes v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// Four sums at a time keep the additions from waiting on each other; taps_
// is a multiple of 16, so the frames' floats come in whole groups of four.
// Lanes 0, 2, 4, 6 hold the left channel, 1, 3, 5, 7 the right.
[[gnu::always_inline]] inline Lanes dot(const float* c, const float* x, std::size_t width) {
    Lanes a0{}, a1{}, a2{}, a3{};
    for (std::size_t k = 0; k < width; k += 4 * perLanes) {
        a0 += load(c + k) * load(x + k);
        a1 += load(c + k + perLanes) * load(x + k + perLanes);
        a2 += load(c + k + 2 * perLanes) * load(x + k + 2 * perLanes);
        a3 += load(c + k + 3 * perLanes) * load(x + k + 3 * perLanes);
    }
    return (a0 + a1) + (a2 + a3);
}

[[gnu::always_inline]] inline Lanes dotBetween(const float* c0, const float* c1, float between, const float* x, std::size_t width) {
    Lanes a0{}, a1{};
    for (std::size_t k = 0; k < width; k += 2 * perLanes) {
        const Lanes first = load(c0 + k), second = load(c0 + k + perLanes);
        a0 += (first + between * (load(c1 + k) - first)) * load(x + k);
        a1 += (second + between * (load(c1 + k + perLanes) - second)) * load(x + k + perLanes);
    }
    return a0 + a1;
}

// Up to `count` output frames into `out` while the input holds their
// windows; returns how many. The sums are the same, in the same order,
// whatever the processor.
[[gnu::always_inline]] inline std::size_t filterFramesHere(Window& w, int64_t available, std::size_t count, float* out) {
    const int half = w.taps / 2;
    const std::size_t width = 2 * std::size_t(w.taps);
    const uint32_t baseStep = w.down / w.up, phaseStep = w.down % w.up;
    std::size_t made = 0;
    for (; made < count && int64_t(w.base) + half < available; ++made) {
        const float* x = w.in + 2 * std::size_t(int64_t(w.base) - half + 1 - w.first);
        Lanes sum;
        if (!w.interpolated) {
            sum = dot(w.table + std::size_t(w.phase) * width, x, width);
        } else {
            const uint64_t position = uint64_t(w.phase) * w.rows;
            const float* c0 = w.table + std::size_t(position / w.up) * width;
            sum = dotBetween(c0, c0 + width, float(position % w.up) / float(w.up), x, width);
        }
        out[2 * made] = (sum[0] + sum[2]) + (sum[4] + sum[6]);
        out[2 * made + 1] = (sum[1] + sum[3]) + (sum[5] + sum[7]);
        w.base += baseStep;
        w.phase += phaseStep;
        if (w.phase >= w.up) {
            w.phase -= w.up;
            ++w.base;
        }
    }
    return made;
}

using FilterFrames = std::size_t (*)(Window&, int64_t, std::size_t, float*);

std::size_t filterFramesPlain(Window& w, int64_t available, std::size_t count, float* out) {
    return filterFramesHere(w, available, count, out);
}

// Where the processor has them, AVX-512 and AVX2 copies of the loop, the
// same sums in the same order; a WebAssembly build has the plain one only.
// Chosen at the first conversion rather than by the dynamic loader, whose
// choice would run before a sanitizer's runtime is ready.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target("avx512f"))) std::size_t filterFramesAvx512(Window& w, int64_t available, std::size_t count,
                                                                   float* out) {
    return filterFramesHere(w, available, count, out);
}
__attribute__((target("avx2"))) std::size_t filterFramesAvx2(Window& w, int64_t available, std::size_t count,
                                                             float* out) {
    return filterFramesHere(w, available, count, out);
}
FilterFrames chooseFilterFrames() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return filterFramesAvx512;
    if (__builtin_cpu_supports("avx2")) return filterFramesAvx2;
    return filterFramesPlain;
}
#else
FilterFrames chooseFilterFrames() { return filterFramesPlain; }
#endif

std::size_t filterFrames(Window& w, int64_t available, std::size_t count, float* out) {
    static const FilterFrames chosen = chooseFilterFrames();
    return chosen(w, available, count, out);
}

}  // namespace

Resampler::Resampler(int fromRate, int toRate, bool tableLater) {
    if (fromRate <= 0 || toRate <= 0) return;
    const int common = std::gcd(fromRate, toRate);
    up_ = uint32_t(toRate / common);
    down_ = uint32_t(fromRate / common);
    // The window spans the same stretch of the output's time where the rate
    // goes down: more input frames per output frame.
    const double widen = std::max(1.0, double(fromRate) / double(toRate));
    taps_ = (int(std::ceil(tapsUp * widen)) + 15) / 16 * 16;
    interpolated_ = up_ > exactRowsAtMost;
    rows_ = interpolated_ ? interpolatedRows : up_;
    if (!tableLater) buildTable();
    first_ = -(taps_ / 2 - 1);
    in_.assign(std::size_t(2 * (taps_ / 2 - 1)), 0.0f);
}

// Row r is the kernel at the input frames around a point r / rows_ of a
// frame past one of them, scaled so that its taps add up to 1 (a constant
// goes through unchanged at every phase).
void Resampler::buildTable() {
    const double cutoff = std::min(1.0, double(up_) / double(down_));  // of the input's Nyquist frequency
    const double half = taps_ / 2.0;
    const uint32_t rowCount = rows_ + (interpolated_ ? 1 : 0);
    table_.assign(std::size_t(rowCount) * 2 * std::size_t(taps_), 0.0f);
    std::vector<double> row(static_cast<std::size_t>(taps_));
    const double windowScale = 1 / besselI0(kaiserBeta);
    for (uint32_t r = 0; r < rowCount; ++r) {
        const double fraction = double(r) / rows_;
        double sum = 0;
        for (int k = 0; k < taps_; ++k) {
            const double t = fraction + half - 1 - k;  // input frames from tap k to the output's time
            const double x = t / half;
            const double window = std::abs(x) >= 1 ? 0 : besselI0(kaiserBeta * std::sqrt(1 - x * x)) * windowScale;
            row[std::size_t(k)] = cutoff * sinc(cutoff * t) * window;
            sum += row[std::size_t(k)];
        }
        float* to = &table_[std::size_t(r) * 2 * std::size_t(taps_)];
        for (int k = 0; k < taps_; ++k) to[2 * k] = to[2 * k + 1] = float(row[std::size_t(k)] / sum);
    }
}

void Resampler::convertBlock(const float* in, int64_t inFirst, uint64_t first, std::size_t count, float* out) const {
    if (!ok() || count == 0) return;
    Window w{table_.data(), in,   inFirst,          taps_, up_, down_, rows_, interpolated_,
             first * down_ / up_, uint32_t(first * down_ % up_)};
    filterFrames(w, INT64_MAX, count, out);
}

std::size_t Resampler::heldBack() const {
    if (!ok()) return 0;
    const uint64_t total = framesIn_ * up_ / down_;
    return std::size_t(total - std::min(total, produced_));
}

const std::vector<float>& Resampler::convert(const float* frames, std::size_t count) {
    out_.clear();
    if (!ok()) return out_;
    in_.insert(in_.end(), frames, frames + 2 * count);
    framesIn_ += count;
    produce(UINT64_MAX);
    dropConsumed();
    return out_;
}

const std::vector<float>& Resampler::flush() {
    out_.clear();
    if (!ok()) return out_;
    // Silence after the last frame, as much as the window reaches.
    in_.resize(in_.size() + 2 * std::size_t(taps_), 0.0f);
    produce(framesIn_ * up_ / down_);
    return out_;
}

// Every output frame whose window the input holds, up to `outputLimit`.
void Resampler::produce(uint64_t outputLimit) {
    const int64_t available = first_ + int64_t(in_.size() / 2);
    const int64_t lastBase = available - taps_ / 2 - 1;  // the latest window the input holds
    if (int64_t(base_) > lastBase) return;
    // Each output frame moves the window down_ / up_ input frames on.
    const uint64_t ready = (uint64_t(lastBase) - base_) * up_ / down_ + 1;
    const uint64_t count = std::min(ready + 1, outputLimit - std::min(outputLimit, produced_));
    const std::size_t at = out_.size();
    out_.resize(at + 2 * std::size_t(count));
    Window w{table_.data(), in_.data(), first_, taps_, up_, down_, rows_, interpolated_, base_, phase_};
    const std::size_t made = filterFrames(w, available, std::size_t(count), out_.data() + at);
    out_.resize(at + 2 * made);
    produced_ += made;
    base_ = w.base;
    phase_ = w.phase;
}

// The frames before the next output frame's window are no longer needed.
void Resampler::dropConsumed() {
    const int64_t keepFrom = int64_t(base_) - taps_ / 2 + 1;
    if (keepFrom <= first_) return;
    const std::size_t drop = std::min(in_.size(), 2 * std::size_t(keepFrom - first_));
    in_.erase(in_.begin(), in_.begin() + std::ptrdiff_t(drop));
    first_ += int64_t(drop / 2);
}

}  // namespace audio
