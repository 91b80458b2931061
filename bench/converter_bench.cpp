// The conversion from the card's rate to 44,100 and 48,000 Hz by the
// project's converter (audio/resampler.h) beside libsoxr at its high and
// medium quality and libsamplerate's medium sinc (the converter before it):
// the time for 120 s of stereo, one thread, and the quality each gives, as
// counters: the level of tones at 1, 10, 18 and 20 kHz after the conversion
// (dB against the tone put in) and what else comes out beside each (its
// images and aliases, dB against the tone), measured as the converter's
// test measures them (a sine of the tone's frequency fitted to the output).
#include <benchmark/benchmark.h>

#include <samplerate.h>
#include <soxr.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "audio/resampler.h"

namespace {

constexpr int cardRate = 41160;
constexpr double pi = 3.14159265358979323846;
constexpr std::size_t piece = 8192;  // frames a call, as a render feeds them

using Convert = std::function<std::vector<float>(const std::vector<float>&, int)>;

std::vector<float> ours(const std::vector<float>& in, int to) {
    audio::Resampler r(cardRate, to);
    std::vector<float> out;
    out.reserve(in.size() * std::size_t(to) / cardRate + 4096);
    for (std::size_t at = 0; at < in.size() / 2; at += piece) {
        const auto& got = r.convert(in.data() + 2 * at, std::min(piece, in.size() / 2 - at));
        out.insert(out.end(), got.begin(), got.end());
    }
    const auto& rest = r.flush();
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

std::vector<float> soxr(const std::vector<float>& in, int to, unsigned long quality) {
    soxr_quality_spec_t q = soxr_quality_spec(quality, 0);
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_t s = soxr_create(cardRate, to, 2, nullptr, &io, &q, &runtime);
    std::vector<float> out(in.size() * std::size_t(to) / cardRate + 4096);
    std::size_t made = 0;
    for (std::size_t at = 0; at <= in.size() / 2; at += piece) {
        const bool last = at + piece > in.size() / 2;
        std::size_t used = 0, done = 0;
        soxr_process(s, last ? nullptr : in.data() + 2 * at, last ? 0 : std::min(piece, in.size() / 2 - at), &used,
                     out.data() + 2 * made, out.size() / 2 - made, &done);
        made += done;
    }
    soxr_delete(s);
    out.resize(2 * made);
    return out;
}

std::vector<float> samplerate(const std::vector<float>& in, int to) {
    SRC_STATE* s = src_new(SRC_SINC_MEDIUM_QUALITY, 2, nullptr);
    std::vector<float> out(in.size() * std::size_t(to) / cardRate + 4096);
    std::size_t made = 0;
    for (std::size_t at = 0; at <= in.size() / 2; at += piece) {
        const bool last = at + piece > in.size() / 2;
        SRC_DATA d{};
        d.data_in = in.data() + 2 * std::min(at, in.size() / 2);
        d.input_frames = long(last ? in.size() / 2 - std::min(at, in.size() / 2) : piece);
        d.data_out = out.data() + 2 * made;
        d.output_frames = long(out.size() / 2 - made);
        d.src_ratio = double(to) / cardRate;
        d.end_of_input = last;
        src_process(s, &d);
        made += std::size_t(d.output_frames_gen);
    }
    src_delete(s);
    out.resize(2 * made);
    return out;
}

// Level and what else comes out, in dB, of a tone of `hz` after `convert`.
std::pair<double, double> toneFigures(const Convert& convert, int to, double hz) {
    std::vector<float> in(2 * cardRate);
    for (std::size_t i = 0; i < in.size() / 2; ++i) in[2 * i] = in[2 * i + 1] = 0.5f * float(std::sin(2 * pi * hz * double(i) / cardRate));
    const std::vector<float> out = convert(in, to);
    const std::size_t from = std::size_t(to) / 4, until = std::size_t(to) * 3 / 4;
    double cc = 0, ss = 0, cs = 0, yc = 0, ys = 0;
    for (std::size_t i = from; i < until; ++i) {
        const double w = 2 * pi * hz * double(i) / to, c = std::cos(w), s = std::sin(w), y = out[2 * i];
        cc += c * c, ss += s * s, cs += c * s, yc += y * c, ys += y * s;
    }
    const double det = cc * ss - cs * cs, a = (yc * ss - ys * cs) / det, b = (ys * cc - yc * cs) / det;
    double rest = 0, fitted = 0;
    for (std::size_t i = from; i < until; ++i) {
        const double w = 2 * pi * hz * double(i) / to, m = a * std::cos(w) + b * std::sin(w);
        rest += (out[2 * i] - m) * (out[2 * i] - m), fitted += m * m;
    }
    return {10 * std::log10(fitted / (0.125 * double(until - from))), 10 * std::log10(rest / fitted)};
}

void convertTwoMinutes(benchmark::State& state, const Convert& convert, int to) {
    std::vector<float> noise(2 * std::size_t(cardRate) * 120);
    uint32_t seed = 1;
    for (float& x : noise) {
        seed = seed * 1103515245 + 12345;
        x = float(int(seed >> 16 & 0x7FFF) - 16384) / 32768.0f;
    }
    for (auto _ : state) benchmark::DoNotOptimize(convert(noise, to));
    for (double hz : {1000.0, 10000.0, 18000.0, 20000.0}) {
        const auto [level, others] = toneFigures(convert, to, hz);
        const std::string k = std::to_string(int(hz / 1000)) + "k";
        state.counters["level" + k] = level;
        state.counters["others" + k] = others;
    }
}

const bool registered = [] {
    const std::pair<const char*, Convert> converters[] = {
        {"ours", ours},
        {"soxr_hq", [](const std::vector<float>& in, int to) { return soxr(in, to, SOXR_HQ); }},
        {"soxr_mq", [](const std::vector<float>& in, int to) { return soxr(in, to, SOXR_MQ); }},
        {"samplerate_medium", samplerate},
    };
    for (int to : {44100, 48000})
        for (const auto& [name, convert] : converters)
            benchmark::RegisterBenchmark(("BM_Convert120s/" + std::string(name) + "/" + std::to_string(to)).c_str(),
                                         [convert, to](benchmark::State& state) { convertTwoMinutes(state, convert, to); })
                ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
