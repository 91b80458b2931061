/*
 * Runs the terminal side of a play as one poll loop. Each round handles signals first, then the
 * end of the music, keys, an overdue ESC and drawing, and then sleeps until the next draw, key,
 * signal or deadline. Key bytes pass through the decoder and the controls to become actions, which
 * act() applies to the player. A stop only asks the player to finish, so the loop goes on through
 * the fade unless a second interrupt or an ending signal breaks it off.
 */
#include "tools/play/session.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "tools/play/commands.h"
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

class Loop {
public:
    Loop(DevicePlay& player, const View& view, PlaySignals& signals, Keyboard& keyboard)
        : player_(player), view_(view), signals_(signals), keyboard_(keyboard) {
        columns_ = terminalColumns(2);
    }
    int run();

private:
    void act(const Action& c);
    void readKeys();
    void draw();
    void clearLine();
    void stop();

    DevicePlay& player_;
    const View& view_;
    PlaySignals& signals_;
    Keyboard& keyboard_;
    KeyDecoder decoder_;
    Controls controls_;
    // Holds a meaningful time only while decoder_ is pending.
    Clock::time_point escapeDeadline_{};
    int columns_ = 0;
    bool keysOff_ = false;  // standard input has hung up
    bool stopping_ = false;
    bool drawn_ = false;
    // The count from signals_ only grows here, so this marks how much of it has been acted on; it
    // also decides the exit status.
    int handledInterrupts_ = 0;
    bool atOnce_ = false;   // ended without waiting for the fade
    int endSignal_ = 0;
    int helpPage_ = 0;
};

void Loop::stop() {
    player_.requestStop();
    // Makes the next Ctrl-C end the play at once, and tells perform() that the music is ending.
    stopping_ = true;
}

void Loop::act(const Action& action) {
    // perform() edits this copy, and the first three fields go back to the player whether changed
    // or not. The last is not carried back.
    Mix mix{player_.paused(), player_.heard(), player_.gainDb(), false};
    Effect effect = perform(action, mix, {view_.played, 32}, stopping_);
    player_.setPaused(mix.paused);
    player_.setHeard(mix.heard);
    player_.setGain(mix.gainDb);
    if (effect.stop) stop();
    if (effect.jump) player_.requestJump(*effect.jump);
    if (effect.panel == Panel::keys) {
        // The help takes over the status line's place; its newline lets the next draw start below
        // it.
        clearLine();
        int pages = 0;
        std::fprintf(stderr, "%s\n", keysLine(helpPage_++, columns_, &pages).c_str());
    }
}

void Loop::readKeys() {
    uint8_t bytes[64];
    ssize_t count = read(keyboard_.fd(), bytes, sizeof bytes);
    // This runs after poll reported the descriptor, so no bytes means a hang-up, not an idle
    // keyboard. An interrupted read is simply tried again in a later round.
    if (count <= 0) {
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
    // p.passes counts finished passes: at 0 the first pass's length applies and the line shows
    // pass 1.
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
    // Erasing after the text removes what a longer line left behind.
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
            // The hint has nine characters. A width of 39 leaves 30 for the title; at 18 or less
            // the title gets the whole width.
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
        // Two presses between rounds give a difference of 2, which ends the play even though no
        // stop had begun.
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
            // The terminal gets its own modes back before the process stops, so that the shell
            // finds it usable. Setting `continued` below takes the keyboard again in the same
            // round.
            Keyboard::restore();
            stopAsSuspended();
            seen.continued = true;
        }
        if (seen.continued) {
            // Does nothing in the background, so a play continued there goes on without keys.
            keyboard_.enter();
            nextDraw = Clock::now();
        }
        if (seen.resized) {
            columns_ = terminalColumns(2);
            nextDraw = Clock::now();
        }
        if (player_.finished()) break;
        if (keysReady) {
            // Asked again because a suspension since the poll may have given the keyboard up.
            if (keyboard_.active()) readKeys();
            keysReady = false;
            nextDraw = Clock::now();
        }

        auto now = Clock::now();
        // Checked after reading, so bytes that have already arrived can still complete the
        // sequence.
        if (decoder_.pending() && now >= escapeDeadline_) {
            if (auto key = decoder_.expire())
                if (auto c = controls_.press(*key)) act(*c);
            nextDraw = now;
        }
        if (now >= nextDraw) {
            draw();
            nextDraw = now + drawInterval;
        }

        // A descriptor that has hung up would be ready at every poll and keep the loop spinning.
        bool keys = keyboard_.active() && !keysOff_;
        auto wakeAt = decoder_.pending() ? std::min(nextDraw, escapeDeadline_) : nextDraw;
        // Rounded up: 0.4 ms cut to 0 would make the loop spin until the deadline. A time already
        // past is raised to 0 below, since a negative timeout makes poll wait without limit.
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
    // Leaves the last status line in view and the cursor below it.
    if (drawn_) std::fputs("\n", stderr);
    Keyboard::restore();
    // An ending signal outranks an earlier Ctrl-C. One Ctrl-C gives 130 even when the fade was
    // played out.
    if (endSignal_) return 128 + endSignal_;
    return handledInterrupts_ ? 130 : 0;
}

}  // namespace

int Session::run(DevicePlay& player, const View& view) {
    // Lets the end of the music wake the poll; it must be set before the loop first sleeps.
    player.notifyFinished(signals_.wakeWriteFd());
    return Loop(player, view, signals_, keyboard_).run();
}

}  // namespace play
