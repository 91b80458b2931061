#include "fuzz/card_reference.h"

#include <array>
#include <cmath>
#include <cstdio>

// The check is no part of what the card fuzzer explores or tests: coverage
// and sanitizer checks of its per-frame sums would cost the fuzzer most of
// its time and guide it nowhere (the card's own code keeps both).
#if defined(__clang__)
#define MUZAK_NOT_EXPLORED __attribute__((no_sanitize("coverage", "address", "undefined")))
#else
#define MUZAK_NOT_EXPLORED
#endif

namespace fuzz {

namespace {

// A float rounds to within half of this of the exact value, relatively.
constexpr double floatUnit = 1.0 / (1 << 24);

// The soft limit above its knee, in double precision.
MUZAK_NOT_EXPLORED double softLimit(double x) {
    const double knee = emu::gf1SoftKnee, a = std::fabs(x);
    if (a <= knee) return x;
    const double bent = knee + (1 - knee) * std::tanh((a - knee) / (1 - knee));
    return x < 0 ? -bent : bent;
}

std::string describe(const char* what, int voice, const emu::Gf1Voice& got, const emu::Gf1Voice& wanted) {
    char text[400];
    std::snprintf(text, sizeof text,
                  "%s, voice %d: address %#x control %#x (wanted %#x, %#x), volume %#x control %#x countdown %u "
                  "(wanted %#x, %#x, %u); bounds %#x..%#x step %u, ramp %#x..%#x step %u",
                  what, voice, got.address.position, got.address.control, wanted.address.position,
                  wanted.address.control, got.volume.position, got.volume.control, got.rampCountdown,
                  wanted.volume.position, wanted.volume.control, wanted.rampCountdown, wanted.address.low,
                  wanted.address.high, wanted.address.step, wanted.volume.low, wanted.volume.high, wanted.volume.step);
    return text;
}

}  // namespace

std::string voicesDiffer(const emu::Gf1Card& a, const emu::Gf1Card& b) {
    for (int v = 0; v < emu::Gf1Card::voiceCount; ++v)
        if (!(a.voice(v) == b.voice(v))) return describe("the voices differ", v, a.voice(v), b.voice(v));
    return {};
}

MUZAK_NOT_EXPLORED std::string renderAgainstReference(emu::Gf1Card& card, std::vector<float>& out,
                                                     std::size_t frames) {
    std::array<emu::Gf1Voice, emu::Gf1Card::voiceCount> voices;
    for (int v = 0; v < emu::Gf1Card::voiceCount; ++v) voices[std::size_t(v)] = card.voice(v);
    out.assign(2 * frames, 0.0f);
    card.render(out.data(), frames);

    // Per frame and side: the exact sum of what the voices send out, and
    // the sum of its terms' sizes, which bounds the float rounding.
    static std::vector<double> sums, sizes;
    sums.assign(2 * frames, 0.0);
    sizes.assign(2 * frames, 0.0);
    double* const sum = sums.data();
    double* const size = sizes.data();
    static const std::vector<double> amplitude = [] {
        std::vector<double> law(4096);
        for (uint32_t v = 0; v < law.size(); ++v) law[v] = emu::gf1Amplitude(v);
        return law;
    }();
    const emu::Gf1Memory memory = card.voiceMemory();
    const unsigned active = card.chipRunning() ? card.activeVoices() : 0;
    unsigned heard = 0;
    for (unsigned v = 0; v < active; ++v) {
        emu::Gf1Voice& voice = voices[v];
        const bool counted = card.outputOn() && !card.muted(int(v));
        heard += counted;
        const double scale = voice.sixteenBit() ? 1.0 / (32768.0 * 512) : 1.0 / (128.0 * 512);
        const double right = std::sqrt((voice.pan & 15) / 15.0), left = std::sqrt((15 - (voice.pan & 15)) / 15.0);
        // A voice whose counters both stand (stopped, or an address without
        // a step) sends out the same on every frame, and its step leaves it
        // as it is.
        const bool stands = (!voice.address.running() || voice.address.step == 0) && !voice.volume.running();
        emu::Gf1Sound sound{};
        for (std::size_t f = 0; f < frames; ++f) {
            if (!stands || f == 0) sound = emu::gf1VoiceFrame(voice, memory);
            if (!counted) continue;
            const double level = sound.point * scale * amplitude.data()[sound.volume & 0xFFF];
            sum[2 * f] += level * left;
            sum[2 * f + 1] += level * right;
            size[2 * f] += std::fabs(level * left);
            size[2 * f + 1] += std::fabs(level * right);
        }
    }
    // Each term takes up to four roundings (the point's level, the pan gain
    // and its product, the table's gain itself), each sum one per term, the
    // mix-down one more; the limit's own float arithmetic adds a little.
    const double relative = (heard + 8) * floatUnit * emu::Gf1Card::mixGain;
    for (std::size_t i = 0; i < 2 * frames; ++i) {
        const double wanted = softLimit(sum[i] * emu::Gf1Card::mixGain);
        const double slack = relative * size[i] + (std::fabs(wanted) > 0.49 ? 1e-6 : floatUnit * floatUnit);
        if (std::fabs(double(out.data()[i]) - wanted) > slack) {
            char text[200];
            std::snprintf(text, sizeof text, "frame %zu of %zu, %s: %.9g where the reference voice gives %.9g", i / 2,
                          frames, i % 2 ? "right" : "left", double(out[i]), wanted);
            return text;
        }
    }
    for (int v = 0; v < emu::Gf1Card::voiceCount; ++v)
        if (!(card.voice(v) == voices[std::size_t(v)]))
            return describe("after the render, unlike the reference", v, card.voice(v), voices[std::size_t(v)]);
    return {};
}

}  // namespace fuzz
