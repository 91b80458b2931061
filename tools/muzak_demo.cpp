// muzak-demo [--large] FOLDER: writes the project's demo into FOLDER: a
// module made here, muzak.pcx, and a child program, main.pcx, that shows its
// arguments and lets the music play for a while. With --large the module
// carries 1 MB of sample data, for measuring the launcher's start.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "muzak_version.h"
#include "tools/common/standard_streams.h"
#include "tools/s3m/module_builder.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int cycle = 32;  // one wave cycle: 8363 / 32 Hz at the C of octave 4

s3m::Sample loopedWave(double (*wave)(double), uint8_t volume) {
    s3m::Sample s;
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
        phase += hz / 8363;
        s.data.push_back(uint8_t(128 + 120 * std::sin(2 * pi * phase) * std::exp(-i / 900.0)));
    }
    s.volume = 64;
    return s;
}

enum Instrument : uint8_t { lead = 1, bass, pad, hihat, bassDrum };

// Chord roots of C, A minor, F, G and their triads, in semitones above C.
struct Chord {
    int root;
    int third;
    int fifth;
};
constexpr Chord progression[] = {{0, 4, 7}, {9, 12, 16}, {5, 9, 12}, {7, 11, 14}};

uint8_t note(int octave, int semitones) {
    octave += semitones / 12;
    return s3m::noteByte(octave, semitones % 12);
}

s3m::Pattern chordPattern(bool variation) {
    s3m::Pattern p;
    const int melody[2][16] = {{0, 2, 1, 2, 0, 2, 1, 3, 2, 1, 0, 1, 2, 3, 2, 1},
                               {2, 3, 2, 1, 0, 1, 2, 3, 3, 2, 1, 2, 0, 1, 2, 0}};
    for (int c = 0; c < 4; ++c) {
        const Chord& chord = progression[c];
        int tones[4] = {chord.root, chord.third, chord.fifth, chord.root + 12};
        int base = c * 16;
        for (int r = 0; r < 16; r += 4) {
            p.rows[base + r].push_back({1, note(2 + (r / 4) % 2, chord.root), bass, {}, {}, 0});
        }
        p.rows[base].push_back({2, note(4, chord.root), pad, 28, {}, 0});
        p.rows[base].push_back({4, note(4, chord.third), pad, 24, {}, 0});
        p.rows[base].push_back({6, note(4, chord.fifth), pad, 24, {}, 0});
        p.rows[base + 8].push_back({2, {}, 0, {}, 4, 0x02});  // the chord fades a little
        for (int r = 0; r < 16; r += 8) p.rows[base + r].push_back({3, note(4, 0), bassDrum, {}, {}, 0});
        for (int r = 2; r < 16; r += 4) p.rows[base + r].push_back({5, note(5, 0), hihat, 24, {}, 0});
        for (int r = 4; r < 16; r += 8) p.rows[base + r].push_back({5, note(5, 0), hihat, 44, {}, 0});
        for (int r = 0; r < 16; r += 2) {
            int tone = tones[melody[variation][r]];
            if (variation && r == 14) {
                p.rows[base + r].push_back({0, {}, 0, {}, 8, 0x43});  // vibrato on the held note
                continue;
            }
            p.rows[base + r].push_back({0, note(5, tone), lead, {}, {}, 0});
        }
    }
    return p;
}

std::vector<uint8_t> demoModule(bool large) {
    s3m::ModuleBuilder m;
    m.title = "muzak demo";
    m.speed = 6;
    m.tempo = 125;
    m.samples = {loopedWave(triangle, 44), loopedWave(saw, 48), loopedWave(softSquare, 24), hat(),
                 kick()};
    m.patterns = {chordPattern(false), chordPattern(true)};
    m.orders = {0, 1, 0, 1, 0xFF};
    // Sixteen instruments of 65,535 bytes fill the card's memory to 1 MB.
    for (int i = 0; large && i < 16; ++i) {
        s3m::Sample filler = loopedWave(triangle, 32);
        filler.data.resize(65535, 0x80);
        filler.loopEnd = 0;
        m.samples.push_back(filler);
    }
    return m.build();
}

constexpr const char* childScript = R"(#!/bin/sh
# The demo's child: any program would do.
echo "main.pcx is running, with the arguments: $*"
echo "The music plays for 10 seconds (Ctrl-C ends it sooner)..."
sleep 10
echo "main.pcx is done; the music fades out."
)";

// Puts a new file holding `bytes` at `path`, with permissions `mode` less
// the umask's: the bytes go to a file of its own beside it, which then takes
// the name. So what stood there is replaced, never written through: a link
// there (to a song, or to a program run as main.pcx) gives way to the file
// and its target stays as it was. False, a line on standard error and
// nothing changed, where any of it did not reach the file.
bool writeFile(const std::filesystem::path& path, const std::string& bytes, mode_t mode) {
    std::string temporary = path.string() + ".XXXXXX";
    int fd = ::mkstemp(temporary.data());
    bool ok = fd >= 0;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += std::size_t(n);
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ok = ok && ::fchmod(fd, mode & ~mask) == 0;
    if (fd >= 0) ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        std::fprintf(stderr, "muzak-demo: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        if (fd >= 0) ::unlink(temporary.c_str());
    }
    return ok;
}

int printed(const std::string& text) {
    std::string error;
    if (tools::writeStandardOutput(text, &error)) return 0;
    std::fprintf(stderr, "muzak-demo: %s\n", error.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    tools::holdStandardDescriptors();
    tools::failWritesPastTheSizeLimit();
    constexpr const char* usage = "usage: muzak-demo [--large] FOLDER\n";
    std::string first = argc > 1 ? argv[1] : "";
    if (argc == 2 && first == "--version") return printed(std::string("muzak-demo ") + muzak::version + "\n");
    if (argc == 2 && first == "--help")
        return printed(std::string(usage) +
                       "Writes the demo into FOLDER: muzak.pcx, a module, and main.pcx, a child program.\n"
                       "  --large     give the module 1 MB of sample data\n"
                       "  --help      print this and exit\n"
                       "  --version   print the version and exit\n");
    bool large = argc == 3 && first == "--large";
    if ((argc != 2 && !large) || (argc == 2 && first.rfind("-", 0) == 0)) {
        std::fprintf(stderr, "%s", usage);
        return 2;
    }
    std::filesystem::path folder = argv[argc - 1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    auto module = demoModule(large);
    if (!writeFile(folder / "muzak.pcx", std::string(module.begin(), module.end()), 0644) ||
        !writeFile(folder / "main.pcx", childScript, 0755))
        return 1;
    return 0;
}
