/*
 * Turns recorded samples into a coarse loudness curve and finds how one curve best lies over
 * another. Samples are reduced to one RMS value per window, optionally converted to decibels, and
 * the alignment search scores each candidate shift and stretch by correlation. The functions keep
 * no state between calls.
 */
#include "support/loudness.h"

#include <algorithm>
#include <cmath>

namespace test {

std::vector<double> loudness(const std::vector<int16_t>& interleaved, int channels,
                             int windowFrames) {
    std::vector<double> envelope;
    size_t frames = interleaved.size() / size_t(channels);
    // A last window that isn't full is dropped: 2500 frames in windows of 1000 give two values.
    // The window must be positive, or start would not advance.
    for (size_t start = 0; start + size_t(windowFrames) <= frames; start += size_t(windowFrames)) {
        double sum = 0;
        for (size_t f = start; f < start + size_t(windowFrames); ++f) {
            double mono = 0;
            for (int c = 0; c < channels; ++c) mono += interleaved[f * size_t(channels) + size_t(c)];
            mono /= channels * 32768.0;
            sum += mono * mono;
        }
        envelope.push_back(std::sqrt(sum / windowFrames));
    }
    return envelope;
}

// Silence has no logarithm and goes straight to the floor. A tenth of the reference comes out as
// -20 dB.
std::vector<double> toDb(const std::vector<double>& envelope, double reference, double floorDb) {
    std::vector<double> db;
    for (double v : envelope)
        db.push_back(v > 0 ? std::max(floorDb, 20 * std::log10(v / reference)) : floorDb);
    return db;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    size_t n = std::min(a.size(), b.size());
    if (n < 2) return 0;
    double meanA = 0, meanB = 0;
    for (size_t i = 0; i < n; ++i) meanA += a[i], meanB += b[i];
    meanA /= double(n);
    meanB /= double(n);
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i) {
        ab += (a[i] - meanA) * (b[i] - meanB);
        aa += (a[i] - meanA) * (a[i] - meanA);
        bb += (b[i] - meanB) * (b[i] - meanB);
    }
    // A flat series has no variance, so it scores 0 instead of dividing by zero.
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

Alignment align(const std::vector<double>& reference, const std::vector<double>& recorded,
                int minOffset, int maxOffset, double maxStretch) {
    Alignment best;
    // The small addend keeps rounding in the repeated steps from losing the upper end. A stretch
    // of 0.01 tries nine scales, 0.99 to 1.01.
    for (double scale = 1 - maxStretch; scale <= 1 + maxStretch + 1e-9; scale += 0.0025) {
        for (int offset = minOffset; offset <= maxOffset; ++offset) {
            std::vector<double> a, b;
            for (size_t i = 0; i < reference.size(); ++i) {
                // With offset 5 and scale 1.01, reference window 100 is paired with recorded
                // window 106.
                long j = offset + std::lround(double(i) * scale);
                if (j < 0 || j >= long(recorded.size())) continue;
                a.push_back(reference[i]);
                b.push_back(recorded[size_t(j)]);
            }
            // A few overlapping windows can correlate well by chance, so at least half the
            // reference must be paired.
            if (a.size() < reference.size() / 2) continue;
            double c = correlation(a, b);
            // The starting -2 lies below any correlation, so the first candidate that qualifies is
            // taken; on a tie the earlier one stays.
            if (c > best.correlation) best = {c, offset, scale};
        }
    }
    return best;
}

}  // namespace test
