// The rate converter measured with tones: each tone's level after the
// conversion against the level that went in (the pass band and its ripple),
// and what else comes out beside it (its images and aliases), against the
// figures that the README states. A sine of the tone's exact frequency
// fitted to the output by least squares is the model: the rest is what the
// converter added.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/device_rate.h"
#include "audio/resampler.h"

namespace {

constexpr int cardRate = 41160;
constexpr double pi = 3.14159265358979323846;
constexpr float amplitude = 0.5f;

std::vector<float> tone(double hz, int rate, std::size_t frames) {
    std::vector<float> s(2 * frames);
    for (std::size_t i = 0; i < frames; ++i)
        s[2 * i] = s[2 * i + 1] = amplitude * float(std::sin(2 * pi * hz * double(i) / rate));
    return s;
}

// The whole conversion, fed in uneven pieces as a render feeds it.
std::vector<float> convert(const std::vector<float>& in, int from, int to, std::size_t piece = 777) {
    audio::Resampler resampler(from, to);
    std::vector<float> out;
    for (std::size_t at = 0; at < in.size() / 2;) {
        const std::size_t n = std::min(piece, in.size() / 2 - at);
        const auto& got = resampler.convert(in.data() + 2 * at, n);
        out.insert(out.end(), got.begin(), got.end());
        at += n;
    }
    const auto& rest = resampler.flush();
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

struct Fit {
    double levelDb;     // the fitted sine against the tone put in
    double residualDb;  // everything else against the fitted sine
};

// Channel `channel` of the frames [from, to), fitted with a sine of `hz`.
Fit fitTone(const std::vector<float>& s, int channel, double hz, int rate, std::size_t from, std::size_t to) {
    double cc = 0, ss = 0, cs = 0, yc = 0, ys = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double w = 2 * pi * hz * double(i) / rate, c = std::cos(w), n = std::sin(w), y = s[2 * i + channel];
        cc += c * c, ss += n * n, cs += c * n, yc += y * c, ys += y * n;
    }
    const double det = cc * ss - cs * cs, a = (yc * ss - ys * cs) / det, b = (ys * cc - yc * cs) / det;
    double rest = 0, fitted = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double w = 2 * pi * hz * double(i) / rate, model = a * std::cos(w) + b * std::sin(w);
        const double e = s[2 * i + channel] - model;
        rest += e * e, fitted += model * model;
    }
    const double put = double(amplitude) * amplitude / 2 * double(to - from);
    return {10 * std::log10(fitted / put), 10 * std::log10(rest / fitted)};
}

struct ToneCase {
    int to;
    double hz;
    double levelAtLeastDb, levelAtMostDb;
    double othersBelowDb;  // the images and aliases, against the tone
};

// Pass band: flat within 0.01 dB to 18,000 Hz, its images at least 118 dB
// down; a tone in the transition band is partly kept.
TEST(Resampler, TonesKeepTheirLevelAndLeaveNoImages) {
    const ToneCase cases[] = {
        {44100, 20, -0.01, 0.01, -118},    {44100, 1000, -0.01, 0.01, -118}, {44100, 9000, -0.01, 0.01, -118},
        {44100, 18000, -0.01, 0.01, -118}, {48000, 20, -0.01, 0.01, -118},   {48000, 1000, -0.01, 0.01, -118},
        {48000, 13500, -0.01, 0.01, -118}, {48000, 18000, -0.01, 0.01, -118}, {48000, 20000, -3.0, -1.0, 0},
        {22050, 1000, -0.01, 0.01, -118},  {22050, 9600, -0.01, 0.01, -118}, {96000, 18000, -0.01, 0.01, -118},
        {44101, 1000, -0.01, 0.01, -118},  {44101, 18000, -0.01, 0.01, -118},
    };
    for (const ToneCase& c : cases) {
        const auto out = convert(tone(c.hz, cardRate, cardRate), cardRate, c.to);
        ASSERT_EQ(out.size(), 2 * std::size_t(c.to)) << c.to;
        for (int channel = 0; channel < 2; ++channel) {
            const Fit fit = fitTone(out, channel, c.hz, c.to, std::size_t(c.to / 8), std::size_t(c.to * 7 / 8));
            EXPECT_GE(fit.levelDb, c.levelAtLeastDb) << c.to << " Hz, tone " << c.hz;
            EXPECT_LE(fit.levelDb, c.levelAtMostDb) << c.to << " Hz, tone " << c.hz;
            EXPECT_LE(fit.residualDb, c.othersBelowDb) << c.to << " Hz, tone " << c.hz;
        }
    }
}

// Going down, what the output cannot hold is taken out before it folds
// back: a tone above the new Nyquist frequency leaves nothing.
TEST(Resampler, ToneAboveTheNewNyquistFrequencyIsRemoved) {
    for (double hz : {12500.0, 15000.0, 20000.0}) {
        const auto out = convert(tone(hz, cardRate, cardRate), cardRate, 22050);
        double energy = 0;
        for (std::size_t i = 22050 / 8; i < 22050 * 7 / 8; ++i) energy += double(out[2 * i]) * out[2 * i];
        const double put = double(amplitude) * amplitude / 2 * (22050 * 6 / 8);
        EXPECT_LT(10 * std::log10(energy / put), -118) << hz;
    }
}

// The output depends on the frames alone: however they come in, and
// converted a stretch at a time in any order, the same floats, and exactly
// frames x to / from of them.
TEST(Resampler, SameOutputHoweverTheInputIsCut) {
    std::vector<float> in(2 * 30011);
    uint32_t seed = 1;
    for (float& x : in) {
        seed = seed * 1103515245 + 12345;
        x = float(int(seed >> 16 & 0x7FFF) - 16384) / 16384.0f;
    }
    for (int to : {44100, 48000, 8000, 44101}) {
        const auto whole = convert(in, cardRate, to, in.size());
        EXPECT_EQ(whole.size() / 2, std::size_t(30011ull * uint64_t(to) / cardRate)) << to;
        for (std::size_t piece : {1, 64, 4097}) EXPECT_EQ(convert(in, cardRate, to, piece), whole) << to << " " << piece;
        // Stretch by stretch, each from the input its outputs read, the
        // last stretches first.
        audio::Resampler blocks(cardRate, to);
        std::vector<float> stretched(whole.size());
        const std::size_t outputs = whole.size() / 2;
        for (std::size_t end = outputs; end > 0;) {
            const std::size_t first = end > 1000 ? end - 1000 : 0;
            const int64_t from = blocks.firstInputOf(first), until = blocks.endInputOf(end - 1);
            std::vector<float> window;
            for (int64_t f = from; f < until; ++f)
                for (int channel = 0; channel < 2; ++channel)
                    window.push_back(f >= 0 && f < 30011 ? in[2 * std::size_t(f) + std::size_t(channel)] : 0.0f);
            blocks.convertBlock(window.data(), from, first, end - first, stretched.data() + 2 * first);
            end = first;
        }
        EXPECT_EQ(stretched, whole) << to;
    }
}

// A device at another rate asks for its buffers; the card's callback is
// asked for frames at the card's rate as they are needed, and the device
// gets the converter's very output, buffer after buffer.
TEST(DeviceRate, BuffersHoldTheConversionOfTheCardsFrames) {
    const std::vector<float> card = tone(1000, cardRate, 3 * cardRate);
    struct Card {
        const std::vector<float>* frames;
        std::size_t at = 0;
    } source{&card};
    auto fill = [](void* self, uint8_t* stream, int bytes) {
        auto* c = static_cast<Card*>(self);
        const std::size_t n = std::size_t(bytes) / sizeof(float);
        ASSERT_LE(c->at + n, c->frames->size());
        std::memcpy(stream, c->frames->data() + c->at, n * sizeof(float));
        c->at += n;
    };
    for (int device : {48000, 44100}) {
        source.at = 0;
        audio::DeviceRate rate(cardRate, device, fill, &source);
        std::vector<float> heard;
        std::vector<float> buffer(2 * 1024);
        for (int i = 0; i < 2 * device / 1024; ++i) {
            rate.fill(buffer.data(), 1024);
            heard.insert(heard.end(), buffer.begin(), buffer.end());
        }
        // The same card frames converted in one go.
        audio::Resampler whole(cardRate, device);
        const auto& expected = whole.convert(card.data(), source.at / 2);
        ASSERT_GE(expected.size(), heard.size()) << device;
        EXPECT_TRUE(std::equal(heard.begin(), heard.end(), expected.begin())) << device;
        EXPECT_LT(source.at / 2, std::size_t(cardRate) * 21 / 10) << device << ": the card was asked for far more";
    }
}

}  // namespace
