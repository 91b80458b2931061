// muzak-play as a person uses it, on a pseudo-terminal: how soon a key is
// heard, and the share of a core the player takes while it plays.
//
// Latency: space pauses and resumes, over and over; each time the frames the
// sound device had been given when the key was typed are held against the
// first frame that has the key's effect (the first of a run of silence,
// the first sound after it), read back from SDL's disk driver running in
// real time, and how long after the key the device wrote its next buffer.
// On a quiet machine, with every core kept busy by a spinning thread, and
// with the terminal taking no output (as one that has fallen behind, so
// that the player's lines wait). Goal: the effect at most one device buffer (1,024 frames,
// 24.9 ms) after the frames the device had, either way.
//
// CPU: the process's threads' time on the processor over a stretch of
// playing a real module on SDL's dummy driver, with the status line and the
// keys (on the terminal), with the meters and the rows as well, and without
// any (-q, standard input not a terminal), side by side. Goal: under 1 % of
// a core on the terminal.
//
// Usage: play-session [SECONDS] [MODULE]. Exit status 2 when a goal is missed.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/busy_machine.h"
#include "support/pty_process.h"
#include "support/real_modules.h"
#include "tools/s3m/module_builder.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int cardRate = 41160;
constexpr std::size_t bufferFrames = 1024;

const std::string player = std::string(MUZAK_BIN_DIR) + "/muzak-play";

// Two looped saws that never stop: silence in the output is the pause's.
s3m::ModuleBuilder endlessChord() {
    s3m::ModuleBuilder m;
    for (int period : {40, 25}) {
        s3m::Sample s;
        for (int i = 0; i < period * 16; ++i) s.data.push_back(uint8_t(48 + 160 * (i % period) / period));
        s.loopEnd = uint32_t(s.data.size());
        m.samples.push_back(s);
    }
    s3m::Pattern p;
    p.rows[0] = {{0, s3m::noteByte(4, 0), 1}, {1, s3m::noteByte(5, 7), 2}};
    m.patterns = {p};
    m.orders = {0, 0xFF};
    return m;
}

std::size_t framesIn(const fs::path& file) {
    struct stat s {};
    return ::stat(file.c_str(), &s) == 0 ? std::size_t(s.st_size) / 8 : 0;
}

// Stereo float frames [from, end of file).
std::vector<float> readFrom(const fs::path& file, std::size_t from) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(std::streamoff(from * 8));
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

bool silent(const std::vector<float>& s, std::size_t frame) { return s[2 * frame] == 0 && s[2 * frame + 1] == 0; }

void waitForFrames(const fs::path& file, std::size_t frames) {
    while (framesIn(file) < frames) std::this_thread::sleep_for(1ms);
}

std::string summary(std::vector<std::size_t> frames);

struct Latency {
    std::vector<std::size_t> pause, resume;  // frames from the key to its effect
    std::vector<double> wait;                // ms from the key to the device's next buffer
};

// Types `key` and returns the frames the device had then, noting how long
// the device took to write its next buffer.
std::size_t typeAndTime(test::PtyProcess& p, const fs::path& raw, const char* key, Latency& latency) {
    std::size_t at = framesIn(raw);
    auto typed = std::chrono::steady_clock::now();
    p.type(key);
    while (framesIn(raw) <= at) std::this_thread::sleep_for(100us);
    latency.wait.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - typed).count());
    return at;
}

// What the machine does meanwhile.
enum class Around { quiet, busy, terminalBehind };

Latency measureLatency(const fs::path& dir, int trials, Around around) {
    fs::path mod = dir / "chord.s3m", raw = dir / "device.raw";
    endlessChord().write(mod);
    fs::remove(raw);  // a run before this one's
    test::PtyProcess p(player, {player, "--forever", mod.string()}, dir,
                       {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw.string(), "SDL_DISKAUDIODELAY=24",
                        "TERM=xterm"});
    Latency latency;
    waitForFrames(raw, cardRate / 2);
    std::optional<test::BusyMachine> load;
    if (around == Around::busy) load.emplace();
    // A terminal that has fallen behind takes no output: the player's lines wait.
    if (around == Around::terminalBehind) p.holdOutput(true);
    for (int t = 0; t < trials; ++t) {
        // Keys at every phase of the device's buffer.
        std::this_thread::sleep_for(std::chrono::microseconds(3'100 * (t % 8)));
        std::size_t at = typeAndTime(p, raw, " ", latency);
        waitForFrames(raw, at + 4 * bufferFrames);
        auto s = readFrom(raw, at);
        std::size_t frame = 0;
        for (std::size_t run = 0; frame < s.size() / 2 && run < 256; ++frame) run = silent(s, frame) ? run + 1 : 0;
        latency.pause.push_back(frame - 256);

        std::this_thread::sleep_for(std::chrono::microseconds(2'900 * (t % 8)));
        at = typeAndTime(p, raw, " ", latency);
        waitForFrames(raw, at + 4 * bufferFrames);
        s = readFrom(raw, at);
        frame = 0;
        while (frame < s.size() / 2 && silent(s, frame)) ++frame;
        latency.resume.push_back(frame);
        waitForFrames(raw, framesIn(raw) + 4 * bufferFrames);
    }
    load.reset();
    p.holdOutput(false);
    p.type("q");
    p.wait();
    return latency;
}

// What one run of the latency says, and whether it met the goal.
bool reportLatency(const char* machine, const Latency& latency) {
    std::size_t worst = std::max(*std::max_element(latency.pause.begin(), latency.pause.end()),
                                 *std::max_element(latency.resume.begin(), latency.resume.end()));
    std::printf("key to sound, %s, disk driver in real time, buffers of %zu frames:\n", machine, bufferFrames);
    std::printf("  pause:  %s\n  resume: %s\n", summary(latency.pause).c_str(), summary(latency.resume).c_str());
    double longestWait = *std::max_element(latency.wait.begin(), latency.wait.end()), meanWait = 0;
    for (double w : latency.wait) meanWait += w / double(latency.wait.size());
    std::printf("  the device's next buffer came %.1f ms after the key at most (mean %.1f ms; a buffer lasts %.1f ms)\n",
                longestWait, meanWait, bufferFrames * 1e3 / cardRate);
    std::printf("  %s\n", worst <= bufferFrames ? "within one buffer: ok" : "LATER THAN ONE BUFFER");
    return worst <= bufferFrames;
}

// Nanoseconds on the processor, summed over the process's threads.
uint64_t cpuNanoseconds(pid_t pid) {
    uint64_t total = 0;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream stat(task.path() / "schedstat");
        uint64_t ns = 0;
        stat >> ns;
        total += ns;
    }
    return total;
}

double coreShare(pid_t pid, double seconds) {
    std::this_thread::sleep_for(1s);  // past the start: the song measured, the device open
    uint64_t before = cpuNanoseconds(pid);
    auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    uint64_t after = cpuNanoseconds(pid);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return double(after - before) / (wall * 1e9) * 100;
}

fs::path realModule() {
    for (const fs::path& module : test::realModules())
        if (module.string().ends_with("/gl-117/music/dark.s3m")) return module;
    return {};
}

std::string summary(std::vector<std::size_t> frames) {
    std::sort(frames.begin(), frames.end());
    double mean = 0;
    for (auto f : frames) mean += double(f) / double(frames.size());
    char text[160];
    std::snprintf(text, sizeof text, "max %zu frames (%.1f ms), median %zu, mean %.0f, of %zu", frames.back(),
                  frames.back() * 1e3 / cardRate, frames[frames.size() / 2], mean, frames.size());
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    fs::path module = argc > 2 ? fs::path(argv[2]) : realModule();
    fs::path dir = test::makeTempDir("muzak-play-bench-");
    bool met = true;

    met = reportLatency("a quiet machine", measureLatency(dir, 24, Around::quiet)) && met;
    met = reportLatency("every core busy", measureLatency(dir, 24, Around::busy)) && met;
    met = reportLatency("the terminal taking no output", measureLatency(dir, 24, Around::terminalBehind)) && met;

    if (module.empty()) {
        fs::path chord = dir / "chord.s3m";
        endlessChord().write(chord);
        module = chord;
        std::printf("(no real module: they could not be fetched; playing a chord instead)\n");
    }
    std::vector<std::string> env = {"SDL_AUDIODRIVER=dummy", "TERM=xterm"};
    double onTerminal, panels, quiet;
    {
        test::PtyProcess p(player, {player, "--forever", module.string()}, dir, env);
        onTerminal = coreShare(p.pid(), seconds);
        p.type("q");
        p.wait();
    }
    {
        test::PtyProcess p(player, {player, "--forever", "--meters", "--rows", module.string()}, dir, env);
        panels = coreShare(p.pid(), seconds);
        p.type("q");
        p.wait();
    }
    {
        test::Process p(player, {player, "-q", "--forever", module.string()}, {dir, env, false, true});
        quiet = coreShare(p.pid(), seconds);
        kill(p.pid(), SIGINT);
        p.wait();
    }
    std::printf("processor while playing %s for %.0f s, dummy driver:\n", module.filename().c_str(), seconds);
    std::printf("  on a terminal (status line, keys): %.2f%% of one core %s\n", onTerminal,
                onTerminal < 1 ? "ok" : "TOO MUCH");
    std::printf("  with --meters --rows:              %.2f%% of one core (with them / without: %.2f)\n", panels,
                onTerminal > 0 ? panels / onTerminal : 0.0);
    std::printf("  -q, no terminal:                   %.2f%% of one core (terminal / quiet: %.2f)\n", quiet,
                quiet > 0 ? onTerminal / quiet : 0.0);
    met = met && onTerminal < 1;
    fs::remove_all(dir);
    return met ? 0 : 2;
}
