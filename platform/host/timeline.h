// The emulated PC's one timeline: it owns the card's frames, the moments
// the timer's interrupts fall due and the sink the frames go to.
//
// Time passes in card frames. The timer's interrupt falls between two frames,
// before the first frame that starts at or after the moment it is due, so
// playback is sample-accurate and the same however the frames are asked for.
// One contract moves it, for both clock drivers: advance up to N frames into
// this sink. In real time the sound device's callback (or the host clock)
// calls it; in virtual time the caller does, and the main flow's own waiting
// (a poll of the display status) lets a frame pass as well.
//
// The card renders lazily: frames that passed are owed to the sink and
// rendered in one run when the card is next reached, when the sink changes,
// when enough have gathered, or on settle(). Most interrupts never touch the
// card, and a run costs the card its set-up.
//
// Re-entry while time moves: advance, runInterrupts and waitFrame take the
// timer's interrupt inside themselves, and the handler's port writes come
// back in: each access to the card settles (renders what is owed, into the
// sink, before the access meets the card), and a tempo command reprograms
// the timer, whose next expiry the loop asks for afresh. That is all that
// may come back in. Moving time again from inside (the handler or a frame
// sink calling advance, runInterrupts or waitFrame) would take an interrupt
// inside the interrupt and hand frames out of order: it stops the program.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "emu/gf1_card.h"
#include "emu/pit.h"
#include "emu/timebase.h"
#include "platform/host/cpu.h"

namespace host {

// Where the card's frames go as time passes: interleaved stereo, in order.
class FrameSink {
public:
    virtual void put(const float* frames, std::size_t count) = 0;

protected:
    ~FrameSink() = default;
};

enum class ClockMode { Virtual, RealTime };

// What becomes of the card's frames as time passes.
enum class CardFrames {
    mixed,    // rendered into the sink
    skipped,  // the voices move on through them without a sound, exactly as
              // a render would move them (Gf1Card::skip): a seek plays the
              // song up to its point this way, then mixes
    frozen,   // nothing: the voices stand, though the card's registers still
              // take every access (the module fuzzer runs so)
};

class Timeline final : public emu::TimeSource, public emu::PollClock {
public:
    Timeline(emu::Gf1Card& card, emu::Pit& pit, Cpu& cpu) : card_(card), pit_(pit), cpu_(cpu) {}
    void reset(ClockMode clock, CardFrames cardFrames);
    ClockMode clock() const { return clock_; }
    // From now on, for the frames owed too: the card renders the same runs
    // whatever becomes of them, as a run's first frame is where a standing
    // voice's level joins the mix. So a switch from skipped to mixed leaves
    // the output byte for byte that of a play mixed from the start, and the
    // sink's first frame is then frame() - owedFrames().
    void setCardFrames(CardFrames cardFrames) { cardFrames_ = cardFrames; }
    CardFrames cardFrames() const { return cardFrames_; }

    // Card frames since reset.
    uint64_t frame() const { return frame_; }
    // Units since reset (see emu/timebase.h): the frames' in virtual time,
    // the host clock's in real time.
    uint64_t now() const override;

    // Moves time on by up to `frames` frames into `sink` (nullptr: nowhere),
    // stopping just after the timer's next expiry, whose interrupt is taken
    // unless its line is masked or busy. Returns the frames that passed.
    std::size_t advance(std::size_t frames, FrameSink* sink);
    // Virtual time: advance until the timer's period has ended `count` more
    // times, into the current sink.
    void runInterrupts(uint64_t count);
    // Virtual time, from one timer interrupt straight to the next, up to
    // frame `until`: the same frames, interrupts and runs of the card as
    // advance() called again and again, without a return to the caller
    // between them. After each expiry of the timer `expired()` is asked,
    // and a true stops time there. For a seek's unheard play, where nothing
    // needs the frames between the interrupts. As an expiry falls due,
    // `quiet()` may give a run of interrupts from it on that are the
    // player's quiet ones (QuietRun), which reach neither the card nor the
    // caller: they pass in one step where they fall in one stretch of frames
    // without a render, taken without the handler
    // (Cpu::takeQuietTimerInterrupts) and without `expired()`.
    struct QuietRun {
        unsigned interrupts = 0;  // 0: the interrupt due is not a quiet one
        uint64_t before = 0;      // the frame they must fall before
    };
    template <typename Expired, typename Quiet>
    void runToFrame(uint64_t until, Expired expired, Quiet quiet) {
        Moving moving(*this);
        uint64_t perFrame = unitsPerFrame();
        for (;;) {
            if (pit_.due()) {
                if (const QuietRun run = quiet(); run.interrupts != 0) {
                    cpu_.takeQuietTimerInterrupts(passQuietRun(run, until, perFrame));
                } else {
                    expireTimer();
                    if (expired()) return;
                    perFrame = unitsPerFrame();  // the handler may change the card's voices
                }
            }
            if (frame_ >= until) return;
            pass(std::size_t(std::min<uint64_t>({framesUntilTimer(perFrame), until - frame_, maxOwedFrames})), perFrame);
        }
    }
    // Virtual time: the main flow waits a frame; an interrupt due now is
    // taken first.
    void waitFrame();
    // A poll of the main flow (the display's status): a frame passes in
    // virtual time; in real time the flow waits a moment, leaving the
    // machine to the thread that moves time. The handler's polls wait for
    // nothing.
    void waitAtPoll() override;
    // Where frames go from now on; what is owed goes to the sink before.
    void setSink(FrameSink* sink);
    // Renders what is owed to the sink: the card is about to be reached.
    bool owesFrames() const { return owed_ != 0; }
    std::size_t owedFrames() const { return owed_; }
    void settle() {
        if (owed_ != 0) renderOwed();
    }

    // Where time stands, to be put back later (a kept state of the machine,
    // in virtual time, where nothing is owed): the sink and what becomes of
    // the card's frames stay as they are.
    struct Position {
        uint64_t frame, units;
    };
    Position position() const { return {frame_, units_}; }
    void restore(const Position& p) {
        frame_ = p.frame;
        units_ = p.units;
        owed_ = 0;
    }

private:
    uint64_t unitsPerFrame() const { return emu::unitsPerCardFrame(card_.activeVoices()); }
    uint64_t framesUntilTimer(uint64_t perFrame);
    void pass(std::size_t frames, uint64_t perFrame);
    void expireTimer();
    unsigned passQuietRun(const QuietRun& run, uint64_t until, uint64_t perFrame);
    void renderOwed();
    // Held while time moves: a second one stops the program (see the
    // header comment).
    class Moving {
    public:
        explicit Moving(Timeline& timeline) : timeline_(timeline) {
            if (timeline.moving_) [[unlikely]]
                movedWhileMoving();
            timeline.moving_ = true;
        }
        ~Moving() { timeline_.moving_ = false; }

    private:
        Timeline& timeline_;
    };
    [[noreturn, gnu::cold, gnu::noinline]] static void movedWhileMoving();

    static constexpr std::size_t maxOwedFrames = 4096;

    emu::Gf1Card& card_;
    emu::Pit& pit_;
    Cpu& cpu_;
    ClockMode clock_ = ClockMode::Virtual;
    CardFrames cardFrames_ = CardFrames::mixed;
    uint64_t frame_ = 0;
    uint64_t units_ = 0;
    uint64_t realTimeStartNs_ = 0;
    FrameSink* sink_ = nullptr;
    std::size_t owed_ = 0;  // frames passed that the card has not rendered yet
    bool moving_ = false;
    uint64_t reciprocalOf_ = 0, reciprocal_ = 0;  // a frame's length in units, and ceil(2^64 / it)
    std::vector<float> buffer_;
};

// The interrupt falls before the frame after these. 0 when it is due now.
// ceil(units / perFrame) by a multiplication with the frame's reciprocal,
// worked out again only when the card's active voices change. With
// r = ceil(2^64 / perFrame), floor(n r / 2^64) = floor(n / perFrame) for every
// n up to 2^64 / perFrame (perFrame is no power of two, so r exceeds
// 2^64 / perFrame by less than 1); the longest wait for the timer is far
// below that.
inline uint64_t Timeline::framesUntilTimer(uint64_t perFrame) {
    constexpr uint64_t longestWait = 65536 * emu::unitsPerPitTick + emu::unitsPerCardFrame(32);
    static_assert(longestWait < UINT64_MAX / emu::unitsPerCardFrame(32));
    if (perFrame != reciprocalOf_) {
        reciprocalOf_ = perFrame;
        reciprocal_ = UINT64_MAX / perFrame + 1;
    }
    const uint64_t units = pit_.unitsToExpiry() + perFrame - 1;
    return uint64_t((unsigned __int128)units * reciprocal_ >> 64);
}

inline void Timeline::pass(std::size_t frames, uint64_t perFrame) {
    uint64_t units = frames * perFrame;
    pit_.elapse(units);
    units_ += units;
    frame_ += frames;
    owed_ += frames;
    if (owed_ >= maxOwedFrames) settle();
}

// The run's first expiry, due now, and as many after it as fall in one
// stretch with it: up to `until`, before the run's frame, and before what
// is owed reaches a render (pass() would settle among them). With a period
// longer than a frame each expiry ends one period, so the k-th after the
// first falls ceil((k P - phase) / perFrame) frames on. Returns the
// expiries passed, the last just taken.
inline unsigned Timeline::passQuietRun(const QuietRun& run, uint64_t until, uint64_t perFrame) {
    pit_.expire();
    const uint64_t period = pit_.periodUnits();
    if (run.interrupts == 1 || period <= perFrame) return 1;
    const uint64_t more = run.interrupts - 1;
    const uint64_t frames = (more * period - pit_.phase() + perFrame - 1) / perFrame;
    if (frame_ + frames > until || frame_ + frames >= run.before || owed_ + frames >= maxOwedFrames) return 1;
    pass(std::size_t(frames), perFrame);
    pit_.expirePeriods(more);
    return run.interrupts;
}

inline void Timeline::expireTimer() {
    pit_.expire();
    cpu_.takeInterrupts();
}

}  // namespace host
