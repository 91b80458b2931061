/*
 * Runs the terminal side of a playing song in a single loop around poll, which sleeps until a
 * signal, a key or the next redraw is due. Bytes from the keyboard pass through the key decoder
 * and the controls, and the resulting actions become requests on the player, whose progress comes
 * back as the status line on stderr. Each round takes signals first, then the end of the music,
 * then keys, then drawing. However the loop ends, the device is closed and the terminal restored
 * before the exit status is returned.
 */
#include "tools/play/session.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "tools/common/shared_options.h"
#include "tools/play/controls.h"
#include "tools/play/key_decoder.h"
#include "tools/play/status_line.h"

namespace play {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The status line is drawn this often, and at once after a key.
constexpr milliseconds drawInterval{100};
// How long an ESC waits for the rest of a sequence before it is the Esc key:
// a terminal sends a sequence's bytes together, a person cannot.
constexpr milliseconds escapeWait{100};

// The words of `text` in lines shorter than `columns`.
std::string wrapped(const std::string& text, int columns) {
    // With 20 columns the limit is 19: a line of 12 takes a word of 6 (12 + 1 + 6), but one of 7
    // starts a new line. An unknown width (0) means no wrapping, and a word longer than the limit
    // stands uncut on its own line.
    std::size_t limit = columns > 1 ? std::size_t(columns - 1) : SIZE_MAX;
    std::string out, line;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.size() + 1 + word.size() > limit) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return out + line + "\n";
}

class Loop {
public:
    Loop(DevicePlay& player, const View& view, PlaySignals& signals, Keyboard& keyboard)
        : player_(player), view_(view), signals_(signals), keyboard_(keyboard) {
        columns_ = terminalColumns(2);
    }
    int run();

private:
    void act(const Action& c);
    void jump(Jump jump);
    void readKeys();
    void draw();
    void clearLine();
    void stop();

    DevicePlay& player_;
    // Held by reference, like the player, signals and keyboard, so all four must outlive the loop.
    const View& view_;
    PlaySignals& signals_;
    Keyboard& keyboard_;
    KeyDecoder decoder_;
    Controls controls_;
    Clock::time_point escapeDeadline_{};
    int columns_ = 0;
    bool keysOff_ = false;  // standard input has hung up
    bool stopping_ = false;
    bool drawn_ = false;
    int handledInterrupts_ = 0;
    bool atOnce_ = false;   // ended without waiting for the fade
    int endSignal_ = 0;
};

// requestStop() also lifts a pause, so a paused song can still run through its fade to the end.
// stopping_ is never cleared: from here on pause and jumps are ignored, and another Ctrl-C ends at
// once.
void Loop::stop() {
    player_.requestStop();
    stopping_ = true;
}

void Loop::jump(Jump jump) {
    if (!stopping_) player_.requestJump(jump);
}

void Loop::act(const Action& c) {
    // Channel 3 gives bit 2, the value 4; an action without a channel gives 0.
    uint32_t bit = c.channel >= 1 ? uint32_t(1) << (c.channel - 1) : 0;
    uint32_t heard = player_.heard();
    switch (c.kind) {
    case Action::pause:
        if (stopping_) return;
        player_.setPaused(!player_.paused());
        return;
    case Action::quit:
        if (!stopping_) stop();
        return;
    case Action::toggleChannel: heard ^= bit; break;
    // Only the channels the song plays are compared, as the mask may have bits set for others.
    // With played 1111 and heard 0100, soloing channel 3 again brings everything back; with heard
    // 0110 it leaves channel 3 alone.
    case Action::soloChannel: heard = (heard & view_.played) == bit ? UINT32_MAX : bit; break;
    case Action::hearAll: heard = UINT32_MAX; break;
    case Action::previousOrder: jump(Jump::previousOrder); return;
    case Action::nextOrder: jump(Jump::nextOrder); return;
    case Action::back: jump(Jump::back); return;
    case Action::forward: jump(Jump::on); return;
    case Action::songStart: jump(Jump::songStart); return;
    case Action::gainUp:
    case Action::gainDown:
        player_.setGain(std::clamp(player_.gainDb() + (c.kind == Action::gainUp ? 1.0 : -1.0), tools::minGainDb,
                                   tools::maxGainDb));
        return;
    case Action::help:
        clearLine();
        std::fputs(wrapped(keySummary, columns_).c_str(), stderr);
        return;
    default: return;
    }
    // Only the three channel actions get here; the other cases have returned.
    player_.setHeard(heard);
}

void Loop::readKeys() {
    uint8_t bytes[64];
    ssize_t count = read(keyboard_.fd(), bytes, sizeof bytes);
    if (count <= 0) {
        // An interrupted read is tried again in a later round. Otherwise the descriptor leaves the
        // poll set for good, since one that has hung up would report ready every time and keep the
        // loop spinning.
        if (count == 0 || errno != EINTR) keysOff_ = true;
        return;
    }
    for (ssize_t i = 0; i < count; ++i)
        if (auto key = decoder_.feed(bytes[i]))
            if (auto c = controls_.press(*key)) act(*c);
    if (decoder_.pending()) escapeDeadline_ = Clock::now() + escapeWait;
}

void Loop::clearLine() {
    if (drawn_) std::fputs("\r\033[K", stderr);
    drawn_ = false;
}

void Loop::draw() {
    if (!view_.statusLine) return;
    Progress p = player_.progress();
    Status s;
    s.order = p.position.order;
    s.orders = view_.orders;
    s.pattern = p.position.pattern;
    s.row = p.position.row;
    s.seconds = double(p.frames) / view_.frameRate;
    s.length = view_.length;
    // Time counts from the start of the pass under way: at 30000 frames a second, frame 900000 of
    // a pass begun at 600000 shows 10 seconds. With two passes completed this is pass 3, measured
    // against the later passes' length.
    if (view_.perPass) {
        s.seconds = double(p.frames - p.passStartFrame) / view_.frameRate;
        s.length = double(p.passes == 0 ? view_.firstPassFrames : view_.laterPassFrames) / view_.frameRate;
        s.pass = p.passes + 1;
    }
    s.paused = player_.paused();
    s.fading = p.fading;
    s.played = view_.played;
    s.heard = player_.heard();
    s.gainDb = player_.gainDb();
    s.prompt = controls_.prompt();
    std::string line = statusLine(s, columns_);
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

int Loop::run() {
    if (view_.statusLine) {
        // On a narrow terminal the counts go first, then the title is cut
        // rather than the hint.
        const std::string hint = keyboard_.active() ? "  h: keys" : "";
        std::string heading = view_.heading;
        const std::size_t width = columns_ > 1 ? std::size_t(columns_ - 1) : SIZE_MAX;
        if (std::size_t details = heading.rfind("  ("); heading.size() + hint.size() > width && details != std::string::npos)
            heading.resize(details);
        if (heading.size() + hint.size() > width) {
            // The hint is 9 characters, so a width of 39 leaves 30 for the title. At 18 or less
            // the title may fill the width, and the last resize cuts the hint instead.
            heading.resize(width > 2 * hint.size() ? width - hint.size() : width);
            while (!heading.empty() && heading.back() == ' ') heading.pop_back();
        }
        heading += hint;
        if (heading.size() > width) heading.resize(width);
        std::fprintf(stderr, "%s\n", heading.c_str());
    }
    auto nextDraw = Clock::now();
    bool keysReady = false;
    while (true) {
        SignalsSeen seen = signals_.take();
        if (seen.end) {
            endSignal_ = seen.end;
            atOnce_ = true;
            break;
        }
        // The count is never reset, so the difference is what is new: 0 handled and 2 seen means
        // both came within one round, which ends at once too.
        if (seen.interrupts > handledInterrupts_) {
            // The first Ctrl-C (or a q before it) fades out; one more ends at once.
            bool second = stopping_ || seen.interrupts - handledInterrupts_ > 1;
            handledInterrupts_ = seen.interrupts;
            if (second) {
                atOnce_ = true;
                break;
            }
            stop();
        }
        if (seen.suspend) {
            clearLine();
            std::fflush(stderr);
            Keyboard::restore();
            stopAsSuspended();
            // Set here so that the keyboard is taken again in this same round, without relying on
            // the SIGCONT handler having run.
            seen.continued = true;
        }
        if (seen.continued) {
            keyboard_.enter();
            nextDraw = Clock::now();
        }
        if (seen.resized) {
            columns_ = terminalColumns(2);
            nextDraw = Clock::now();
        }
        if (player_.finished()) break;
        if (keysReady) {
            // Checked again because a stop handled above may have left the process in the
            // background with the terminal in line mode.
            if (keyboard_.active()) readKeys();
            keysReady = false;
            nextDraw = Clock::now();
        }

        auto now = Clock::now();
        // Keys were read first, so the rest of a sequence that has already arrived is decoded
        // before the wait is judged over.
        if (decoder_.pending() && now >= escapeDeadline_) {
            if (auto key = decoder_.expire())
                if (auto c = controls_.press(*key)) act(*c);
            nextDraw = now;
        }
        if (now >= nextDraw) {
            draw();
            nextDraw = now + drawInterval;
        }

        bool keys = keyboard_.active() && !keysOff_;
        auto wakeAt = decoder_.pending() ? std::min(nextDraw, escapeDeadline_) : nextDraw;
        // Rounded up: 0.4 ms left becomes 1, where 0 would make poll return at once and spin until
        // the time came.
        int timeout = int(std::chrono::ceil<milliseconds>(wakeAt - Clock::now()).count());
        pollfd fds[2] = {{signals_.wakeFd(), POLLIN, 0}, {keyboard_.fd(), POLLIN, 0}};
        // The keys are read after the signals that came with them: one that
        // ends the player leaves them for the terminal to drop.
        keysReady = poll(fds, keys ? 2 : 1, std::max(timeout, 0)) > 0 && keys && fds[1].revents;
    }
    if (!atOnce_) {
        // The last buffer is still on its way to the speakers.
        usleep(useconds_t(player_.bufferSeconds() * 1e6));
    }
    player_.close();
    if (drawn_) std::fputs("\n", stderr);
    Keyboard::restore();
    // The shell's convention of 128 plus the signal: SIGTERM (15) gives 143, Ctrl-C 130 even after
    // a full fade. Quitting by key gives 0.
    if (endSignal_) return 128 + endSignal_;
    return handledInterrupts_ ? 130 : 0;
}

}  // namespace

int Session::run(DevicePlay& player, const View& view) {
    // Set before the loop starts, so that the end of the music wakes its poll; an end that came
    // earlier is caught by the finished() check before the first poll.
    player.notifyFinished(signals_.wakeWriteFd());
    return Loop(player, view, signals_, keyboard_).run();
}

}  // namespace play
