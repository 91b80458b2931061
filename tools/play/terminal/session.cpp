#include "tools/play/terminal/session.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "tools/play/commands.h"
#include "tools/play/controls.h"
#include "tools/play/meters.h"
#include "tools/play/pattern_view.h"
#include "tools/play/status_line.h"

namespace play {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The lines are drawn this often, the meters twice as often, and at once
// after a key.
constexpr milliseconds drawInterval{100}, metersInterval{50};
// A word about a key stays on the status line this long.
constexpr milliseconds noteTime{3000};
// The rows shown before and after the one playing.
constexpr int rowsAround = 2;

// The first line: on a narrow terminal the counts go first, then the title
// is cut rather than the keys' hint.
std::string fittedHeading(std::string heading, const std::string& hint, int columns) {
    const std::size_t width = columns > 1 ? std::size_t(columns - 1) : SIZE_MAX;
    if (std::size_t details = heading.rfind("  ("); heading.size() + hint.size() > width && details != std::string::npos)
        heading.resize(details);
    if (heading.size() + hint.size() > width) {
        heading.resize(width > 2 * hint.size() ? width - hint.size() : width);
        while (!heading.empty() && heading.back() == ' ') heading.pop_back();
    }
    heading += hint;
    if (heading.size() > width) heading.resize(width);
    return heading;
}

}  // namespace

// One file's play, from its heading to its end.
class Loop {
public:
    Loop(Session& session, DevicePlay& player, const View& view)
        : s_(session), player_(player), view_(view) {}
    Ending run();

private:
    void takeSignals();
    void takeEffects();
    void act(const Effect& effect);
    void draw();
    void waitForNews();
    void finish();
    Status status(const Progress& p) const;
    std::vector<std::string> panels(const Progress& p, int room) const;

    Session& s_;
    DevicePlay& player_;
    const View& view_;
    Clock::time_point nextDraw_ = Clock::now();
    Clock::time_point noteUntil_{};
    std::string note_;
    std::optional<Ending> ending_;
    bool atOnce_ = false;    // ended without waiting for the fade
    bool quitting_ = false;  // the fade under way ends the player
};

Ending Loop::run() {
    player_.notifyTo(s_.signals_.wakeWriteFd());
    player_.measureLevels(s_.meters_);
    if (s_.screen_.on())
        s_.screen_.print(fittedHeading(view_.heading, s_.keyboard_.active() ? "  h: keys" : "", s_.screen_.columns()) +
                         "\n");
    while (!ending_) {
        takeSignals();
        takeEffects();
        if (!ending_ && player_.finished()) ending_ = quitting_ ? Ending::player : Ending::heard;
        if (ending_) break;
        if (Clock::now() >= nextDraw_) draw();
        waitForNews();
    }
    finish();
    return *ending_;
}

void Loop::takeSignals() {
    SignalsSeen seen = s_.signals_.take();
    if (seen.end) {
        s_.endSignal_ = seen.end;
        atOnce_ = true;
        ending_ = Ending::player;
        return;
    }
    if (seen.interrupts > s_.handledInterrupts_) {
        // The first Ctrl-C (or a q before it) fades out; one more ends at once.
        const bool second = quitting_ || seen.interrupts - s_.handledInterrupts_ > 1;
        s_.handledInterrupts_ = seen.interrupts;
        quitting_ = true;
        if (second) {
            atOnce_ = true;
            ending_ = Ending::player;
            return;
        }
        player_.requestStop();
    }
    if (seen.suspend) {
        s_.screen_.clear();
        Keyboard::restore();
        stopAsSuspended();
        seen.continued = true;
    }
    // A shell's fg of a job that runs in the background sends no SIGCONT:
    // whether the player has the terminal now is asked at every turn.
    s_.keyboard_.enter();
    if (seen.continued || seen.resized) {
        s_.screen_.measure();
        nextDraw_ = Clock::now();
    }
}

void Loop::takeEffects() {
    for (const Effect& effect : player_.effects()) act(effect);
}

void Loop::act(const Effect& effect) {
    nextDraw_ = Clock::now();
    if (effect.stop) quitting_ = true;
    if (effect.fileStep != 0) {
        atOnce_ = true;
        ending_ = effect.fileStep > 0 ? Ending::nextFile : Ending::previousFile;
    }
    if (!effect.note.empty()) {
        note_ = effect.note;
        noteUntil_ = Clock::now() + noteTime;
    }
    switch (effect.panel) {
    case Panel::keys: {
        int pages = 1;
        keysLine(0, s_.screen_.columns(), &pages);
        s_.keysPage_ = s_.keysPage_ + 1 < pages ? s_.keysPage_ + 1 : -1;
        break;
    }
    case Panel::meters:
        s_.meters_ = !s_.meters_;
        player_.measureLevels(s_.meters_);
        break;
    case Panel::rows: s_.rows_ = !s_.rows_; break;
    case Panel::facts:
        if (view_.facts) s_.screen_.print(view_.facts());
        break;
    case Panel::none: break;
    }
}

Status Loop::status(const Progress& p) const {
    Status s;
    s.order = p.position.order;
    s.orders = view_.orders;
    s.pattern = p.position.pattern;
    s.row = p.position.row;
    s.seconds = double(p.frames) / view_.frameRate;
    s.length = view_.length;
    if (view_.perPass || p.mix.looping) {
        s.seconds = double(p.frames - p.passStartFrame) / view_.frameRate;
        s.length = double(p.passes == 0 ? view_.firstPassFrames : view_.laterPassFrames) / view_.frameRate;
        s.pass = p.passes + 1;
    }
    s.paused = p.mix.paused;
    s.fading = p.fading;
    s.looping = p.mix.looping;
    s.played = view_.played;
    s.heard = p.mix.heard;
    s.gainDb = p.mix.gainDb;
    s.prompt = p.prompt;
    if (Clock::now() < noteUntil_) s.note = note_;
    s.file = view_.file;
    s.files = view_.files;
    s.fileName = view_.fileName;
    return s;
}

// The panels asked for, in `room` lines at most: the keys' line, the rows
// around the one playing, the meters in what is left.
std::vector<std::string> Loop::panels(const Progress& p, int room) const {
    std::vector<std::string> lines;
    const int columns = s_.screen_.columns();
    if (s_.keysPage_ >= 0 && room > 0) {
        int pages = 0;
        lines.push_back(keysLine(s_.keysPage_, columns, &pages));
    }
    const int pattern = p.position.pattern;
    if (s_.rows_ && view_.scan && pattern >= 0 && std::size_t(pattern) < view_.scan->patternStarts.size()) {
        const int shown = std::min(2 * rowsAround + 1, room - int(lines.size()) - 1);
        if (shown > 0) {
            const int row = p.position.row, first = row - std::min(rowsAround, shown / 2);
            auto rows = patternRows(view_.scan->patternBlock, view_.scan->patternStarts[std::size_t(pattern)],
                                    first + shown);
            for (std::string& line : rowLines(rows, first, shown, row, view_.played, columns))
                lines.push_back(std::move(line));
        }
    }
    if (s_.meters_) {
        const uint32_t voiced = view_.voices >= 32 ? UINT32_MAX : (uint32_t(1) << view_.voices) - 1;
        for (std::string& line : meterLines(p.levels, view_.played & voiced, p.mix.heard, columns,
                                            room - int(lines.size())))
            lines.push_back(std::move(line));
    }
    return lines;
}

void Loop::draw() {
    const auto now = Clock::now();
    nextDraw_ = now + (s_.meters_ ? metersInterval : drawInterval);
    if (!s_.screen_.on()) return;
    const Progress p = player_.progress();
    std::vector<std::string> lines;
    if (s_.screen_.drawsPanels()) lines = panels(p, std::max(0, s_.screen_.rows() - 2));
    lines.push_back(statusLine(status(p), s_.screen_.columns()));
    s_.screen_.draw(lines);
}

// Until a signal, an effect of a key, the device's end or the next draw.
void Loop::waitForNews() {
    auto wakeAt = nextDraw_;
    if (Clock::now() < noteUntil_) wakeAt = std::min(wakeAt, noteUntil_);
    const int timeout = int(std::chrono::ceil<milliseconds>(wakeAt - Clock::now()).count());
    pollfd fd{s_.signals_.wakeFd(), POLLIN, 0};
    poll(&fd, 1, std::max(timeout, 0));
}

void Loop::finish() {
    if (!atOnce_) {
        // The last buffer is still on its way to the speakers.
        usleep(useconds_t(player_.bufferSeconds() * 1e6));
    }
    player_.close();
    draw();
    s_.screen_.finish();
}

Session::Session(bool lines) : keyboard_(0), keys_(keyboard_), screen_(2, lines) {}

Session::~Session() {
    screen_.finish();
    Keyboard::restore();
}

void Session::say(const std::string& line) { screen_.print(line + "\n"); }

Ending Session::play(DevicePlay& player, const View& view) { return Loop(*this, player, view).run(); }

int Session::exitStatus() const {
    if (endSignal_) return 128 + endSignal_;
    return handledInterrupts_ ? 130 : 0;
}

}  // namespace play
