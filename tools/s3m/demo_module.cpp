// The demo's module: four chords, a melody, bass and drums, made with the
// module builder from waves and noise computed here.
#include "tools/s3m/demo_module.h"

#include <cmath>
#include <random>

#include "tools/s3m/module_builder.h"

namespace s3m {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int cycle = 32;  // one wave cycle: 8363 / 32 Hz at the C of octave 4

// Eight copies of one cycle, 256 points, looped whole: the end meets the start at a cycle's
// boundary, so the loop adds no jump of its own.
s3m::Sample loopedWave(double (*wave)(double), uint8_t volume) {
    s3m::Sample s;
    // Unsigned points rest at 128, so a wave from -1 to 1 spans 38 to 218 and stays inside a byte.
    for (int i = 0; i < cycle * 8; ++i) s.data.push_back(uint8_t(128 + 90 * wave(double(i % cycle) / cycle)));
    s.loopBegin = 0;
    s.loopEnd = uint32_t(s.data.size());
    s.volume = volume;
    return s;
}

double triangle(double t) { return t < 0.5 ? 4 * t - 1 : 3 - 4 * t; }
double saw(double t) { return 2 * t - 1; }
double softSquare(double t) { return std::tanh(6 * std::sin(2 * pi * t)) * 0.7; }

s3m::Sample hat() {
    s3m::Sample s;
    // The fixed seed gives the same noise at each call.
    std::mt19937 noise(7);
    std::uniform_real_distribution<double> uniform(-1, 1);
    for (int i = 0; i < 900; ++i)
        s.data.push_back(uint8_t(128 + 100 * uniform(noise) * std::exp(-i / 150.0)));
    s.volume = 40;
    return s;
}

s3m::Sample kick() {
    s3m::Sample s;
    double phase = 0;
    for (int i = 0; i < 2400; ++i) {
        double hz = 45 + 110 * std::exp(-i / 300.0);
        // The pitch falls from 155 Hz towards 45, so the phase is summed point by point;
        // multiplying the current pitch by the time would bend it wrongly.
        phase += hz / 8363;
        s.data.push_back(uint8_t(128 + 120 * std::sin(2 * pi * phase) * std::exp(-i / 900.0)));
    }
    s.volume = 64;
    return s;
}

// Instruments count from 1 in the order of the samples in demoModule(), so the two lists must
// change together.
enum Instrument : uint8_t { lead = 1, bass, pad, hihat, bassDrum };

// Chord roots of C, A minor, F, G and their triads, in semitones above C.
struct Chord {
    int root;
    int third;
    int fifth;
};
constexpr Chord progression[] = {{0, 4, 7}, {9, 12, 16}, {5, 9, 12}, {7, 11, 14}};

uint8_t note(int octave, int semitones) {
    // Semitones past 11 carry into the octave: note(4, 16) becomes octave 5, semitone 4, the byte
    // 0x54.
    octave += semitones / 12;
    return s3m::noteByte(octave, semitones % 12);
}

s3m::Pattern chordPattern(bool variation) {
    s3m::Pattern p;
    // Indices into the chord's four tones, not semitones. The melody moves two rows at a time, so
    // only the even columns are read.
    const int melody[2][16] = {{0, 2, 1, 2, 0, 2, 1, 3, 2, 1, 0, 1, 2, 3, 2, 1},
                               {2, 3, 2, 1, 0, 1, 2, 3, 3, 2, 1, 2, 0, 1, 2, 0}};
    for (int c = 0; c < 4; ++c) {
        const Chord& chord = progression[c];
        int tones[4] = {chord.root, chord.third, chord.fifth, chord.root + 12};
        // Each chord takes 16 rows, and the four fill the pattern's 64.
        int base = c * 16;
        for (int r = 0; r < 16; r += 4) {
            // The root alternates between octaves 2 and 3 every four rows.
            p.rows[base + r].push_back({1, note(2 + (r / 4) % 2, chord.root), bass, {}, {}, 0});
        }
        p.rows[base].push_back({2, note(4, chord.root), pad, 28, {}, 0});
        p.rows[base].push_back({4, note(4, chord.third), pad, 24, {}, 0});
        p.rows[base].push_back({6, note(4, chord.fifth), pad, 24, {}, 0});
        p.rows[base + 8].push_back({2, {}, 0, {}, 4, 0x02});  // the chord fades a little
        for (int r = 0; r < 16; r += 8) p.rows[base + r].push_back({3, note(4, 0), bassDrum, {}, {}, 0});
        for (int r = 2; r < 16; r += 4) p.rows[base + r].push_back({5, note(5, 0), hihat, 24, {}, 0});
        // The louder hats fall on rows 4 and 12, the quiet ones on 2, 6, 10 and 14, so channel 5
        // gets at most one entry a row.
        for (int r = 4; r < 16; r += 8) p.rows[base + r].push_back({5, note(5, 0), hihat, 44, {}, 0});
        for (int r = 0; r < 16; r += 2) {
            int tone = tones[melody[variation][r]];
            // This entry has no note, so the one from row 12 sounds on.
            if (variation && r == 14) {
                p.rows[base + r].push_back({0, {}, 0, {}, 8, 0x43});  // vibrato on the held note
                continue;
            }
            p.rows[base + r].push_back({0, note(5, tone), lead, {}, {}, 0});
        }
    }
    return p;
}

}  // namespace

std::vector<uint8_t> demoModule(bool large) {
    s3m::ModuleBuilder m;
    m.title = "muzak demo";
    m.speed = 6;
    m.tempo = 125;
    m.samples = {loopedWave(triangle, 44), loopedWave(saw, 48), loopedWave(softSquare, 24), hat(),
                 kick()};
    m.patterns = {chordPattern(false), chordPattern(true)};
    // 0xFF ends the order list.
    m.orders = {0, 1, 0, 1, 0xFF};
    // Sixteen instruments of 65,535 bytes fill the card's memory to 1 MB.
    for (int i = 0; large && i < 16; ++i) {
        s3m::Sample filler = loopedWave(triangle, 32);
        // The 256 points of the wave are padded with silence, and no pattern plays these
        // instruments. Together they hold 16 x 65,535 = 1,048,560 bytes.
        filler.data.resize(65535, 0x80);
        filler.loopEnd = 0;
        m.samples.push_back(filler);
    }
    return m.build();
}

}  // namespace s3m
