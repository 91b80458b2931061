// Reading sound back for tests: files through libsndfile, and the float
// frames that SDL's disk driver writes. Header only: the tests that use it
// link muzak_audio, which brings libsndfile.
#pragma once

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace test {

struct Sound {
    int rate = 0;
    int channels = 0;
    int format = 0;                // libsndfile's, 0 when not read through it
    std::vector<float> samples;    // interleaved
    std::size_t frames() const { return channels ? samples.size() / std::size_t(channels) : 0; }
    float at(std::size_t frame, int channel) const { return samples[frame * std::size_t(channels) + std::size_t(channel)]; }
    std::vector<float> channel(int c) const {
        std::vector<float> out;
        for (std::size_t f = 0; f < frames(); ++f) out.push_back(at(f, c));
        return out;
    }
};

inline Sound readSound(const std::filesystem::path& path) {
    Sound sound;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return sound;
    sound.rate = info.samplerate;
    sound.channels = info.channels;
    sound.format = info.format;
    sound.samples.resize(std::size_t(info.frames) * std::size_t(info.channels));
    sf_readf_float(file, sound.samples.data(), info.frames);
    sf_close(file);
    return sound;
}

// Raw native floats, stereo, as SDL's disk driver writes them.
inline Sound readRawStereo(const std::filesystem::path& path, int rate) {
    Sound sound;
    sound.rate = rate;
    sound.channels = 2;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    sound.samples.resize(bytes.size() / sizeof(float));
    std::memcpy(sound.samples.data(), bytes.data(), sound.samples.size() * sizeof(float));
    return sound;
}

inline double rms(const std::vector<float>& s, std::size_t from, std::size_t to) {
    to = std::min(to, s.size());
    if (from >= to) return 0;
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(to - from));
}

// Peak-to-peak: 0 for silence and for a constant level alike.
inline double swing(const std::vector<float>& s, std::size_t from, std::size_t to) {
    to = std::min(to, s.size());
    if (from >= to) return 0;
    float lo = s[from], hi = s[from];
    for (std::size_t i = from; i < to; ++i) lo = std::min(lo, s[i]), hi = std::max(hi, s[i]);
    return double(hi) - lo;
}

// Frequency from the rising zero crossings, over whole cycles.
inline double frequencyOf(const std::vector<float>& s, std::size_t from, std::size_t to, double rate) {
    std::vector<std::size_t> rising;
    for (std::size_t i = from + 1; i < std::min(to, s.size()); ++i)
        if (s[i - 1] < 0 && s[i] >= 0) rising.push_back(i);
    if (rising.size() < 2) return 0;
    return double(rising.size() - 1) * rate / double(rising.back() - rising.front());
}

}  // namespace test
