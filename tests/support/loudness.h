// Loudness envelopes of recorded sound, and how well two of them agree once
// one is shifted and stretched onto the other.
#pragma once

#include <cstdint>
#include <vector>

namespace test {

// RMS of the mono mix (mean of the channels) of interleaved 16-bit frames,
// in non-overlapping windows of `windowFrames`, scaled to 0..1.
std::vector<double> loudness(const std::vector<int16_t>& interleaved, int channels,
                             int windowFrames);

// Decibels relative to `reference`, floored at `floorDb`.
std::vector<double> toDb(const std::vector<double>& envelope, double reference,
                         double floorDb = -90);

// Pearson correlation of two equally long series.
double correlation(const std::vector<double>& a, const std::vector<double>& b);

struct Alignment {
    double correlation = -2;
    int offset = 0;      // window of `recorded` where `reference` begins
    double scale = 1;    // `recorded` windows per `reference` window
};

// Searches offsets in [minOffset, maxOffset] and time scales in
// [1 - maxStretch, 1 + maxStretch] for the best correlation of `reference`
// against `recorded` resampled onto it (nearest window). Windows of
// `reference` that would fall outside `recorded` are left out.
Alignment align(const std::vector<double>& reference, const std::vector<double>& recorded,
                int minOffset, int maxOffset, double maxStretch);

}  // namespace test
