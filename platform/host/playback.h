// One way to play a module on the emulated PC, for every host program that
// plays one without running a child (muzak-render, muzak-play, the fuzzers,
// the benchmarks, the tests): the launcher's layout and its order of player
// calls, in virtual time, through the launcher's own steps (launcher.h).
//
//     host::Playback song;                 // a fresh machine, the block cut to 64 KB, playerInit
//     if (!song.load(path, &error)) ...    // playerLoad into the pattern buffer
//     song.start();                        // playerStart: the timer is hooked
//     while (...) song.advance(4096, &sink);
//     song.stop(&sink);                    // playerStop: the fade, then the card silenced
//
// Starting anywhere: seek() and seekRow() play the song on from where it
// stands to the frame asked for, unheard, through the emulated PC as a play
// from the start would (every interrupt taken, every port write reaching the
// card, every voice and ramp moving), so that the frames from there on are
// the very frames of a play from the start. Time on the machine only runs
// forward: a seek to a frame already passed first restarts the song (a
// fresh machine, the module loaded again as load() took it, and start()),
// which is what restart() does on its own.
//
// The system's data is global, so there is one playback at a time, and only
// one thread may use it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/machine.h"
#include "platform/host/position_marks.h"
#include "platform/platform.h"
#include "player/player.h"
#include "player/player_data.h"
#include "sequencer/sequencer.h"

namespace host {

// The module file as playerLoad reads it: up to `count` bytes from
// `position` into `to`; returns how many there were (fewer at the end).
using ModuleSource = std::function<std::size_t(uint32_t position, uint8_t* to, std::size_t count)>;

// A module held in memory as a source; the bytes must outlive it.
ModuleSource sourceOf(std::span<const uint8_t> bytes);

// What the loader made of the module's header.
struct ModuleSummary {
    unsigned orders;       // entries of the order list, markers included
    unsigned instruments;
    unsigned patterns;
    unsigned channels;     // channels that are played
    uint32_t playedChannels;  // bit c for each of them, channel c counted from 0
    unsigned speed;        // initial ticks per row
    unsigned tempo;        // initial tempo, as the header holds it
    uint32_t patternBlockBytes;  // the pattern data loaded into the launcher's buffer
};

// Where the song is: the order list's position (-1 before the first row),
// the row, and the rows begun since the start.
struct SongPosition {
    int order;
    int pattern;  // the order list's entry there; -1 before the first row
    int row;
    unsigned speed;
    unsigned tempo;
    uint32_t rowsPlayed;
};

// The song's position rules, by the sequencer's names. A row is read by
// the pre-row step of its last tick's final interrupt, one interrupt before
// the row's first tick, which runs its commands.
namespace songRules {
// Before an interrupt: it reads a row.
inline bool readsRow(const PlayerData& d) {
    return d.subTick == preRowSubTick && d.tickCounter == 1 && !d.songEnded;
}
// After an interrupt: it read a row, which the position now shows.
inline bool rowJustRead(const PlayerData& d) {
    return d.subTick == preRowSubTick - 1 && d.tickCounter == 1 && !d.songEnded;
}
// Before the interrupt that reads a row: the row read begins the next
// pattern of the order list.
inline bool readsNextPattern(const PlayerData& d) { return d.row == lastRow; }
}  // namespace songRules

// Song passes, counted as rows begin: a pass ends when a row begins at a
// song position (order, row) that the pass has already begun a row at.
struct PassCount {
    uint32_t rowsSeen = 0;  // rows begun so far, as the player counts them
    PositionSet visited;    // where the pass under way has begun rows
    unsigned passes = 0;    // passes completed
    uint64_t passStartFrame = 0;   // where the pass under way began
    uint64_t firstPassFrames = 0;  // where the first pass ended (0 while it has not)
    uint32_t passRows = 0;         // rows the pass under way has begun
    uint32_t firstPassRows = 0;    // the first pass's rows, once it has ended

    // A row begun at `position` (the one that stood before the interrupt
    // that began it) at `frame`.
    void rowBegun(std::pair<int, int> position, uint64_t frame);
};

// Where the music ends for a seek, as a render ends it: after `passes`
// passes of the song (0: no such end), at card frame `frames`, or where the
// song ends, whichever comes first.
struct MusicEnd {
    unsigned passes = 1;
    uint64_t frames = UINT64_MAX;
};

class Playback {
public:
    struct Options {
        // Every port access and DOS call from the load on, as it happens.
        TraceListener trace;
        // False: the card takes every register access but renders nothing,
        // and the sinks get no frames (the module fuzzer plays so).
        bool mix = true;
        // False: no states are kept as the song plays (see keepState), as
        // where the only seek is the first.
        bool keepStates = true;
    };

    // A fresh machine in virtual time, with the launcher's memory block cut
    // to 64 KB and the player initialised at the card's port.
    Playback() : Playback(Options{}) {}
    explicit Playback(Options options);
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    // playerLoad into the launcher's pattern buffer, from the file at `path`
    // opened and read through the emulated DOS as the launcher reads its
    // module, or from `source`. A restart loads it again the same way: the
    // file is opened again, and a source's bytes must outlive the playback.
    // False (with the reason) when DOS refuses the file or the loader the
    // module.
    bool load(const std::filesystem::path& path, std::string* error);
    bool load(ModuleSource source, std::string* error = nullptr);
    ModuleSummary summary() const;

    // playerStart: the song from its start, the timer hooked.
    void start();

    // The song from its start on a fresh machine: reset, the module loaded
    // again, start(). The card's mutes and output gain stay as they were.
    // False (with the reason) where the module no longer loads.
    bool restart(std::string* error = nullptr);

    // Plays on, unheard, to card frame `frame` (from the start again where
    // that frame has passed). Stops short at the end of the music, where it
    // then stands, and returns false: what follows there is the fade.
    bool seek(uint64_t frame, MusicEnd end);
    // As seek(), to the first time in the song that the row (`order`, an
    // index into the order list as stored, and `row`; row -1: whichever row
    // of that order comes first) is read: the interrupt before the row's
    // first tick, where its notes' voices begin their quiet ramp and the
    // position shows the row. False where the music ends first.
    bool seekRow(int order, int row, MusicEnd end);

    // The frame of the first read of the row (row -1: of the order's first
    // row read), where a seekRow() to it lands; nothing where the song has
    // not read it so far.
    std::optional<uint64_t> firstReadFrame(int order, int row) const;

    // Output gain before the card's limiter, in dB (0: as the card mixes).
    void setGain(double decibels);

    // Moves time on by up to `frames` card frames, stopping just after the
    // timer's next interrupt; returns the frames that passed. Their sound
    // goes to `sink` (nullptr: nowhere), in order, but may be held back to
    // be rendered in longer runs: every frame is there after flush(), after
    // stop(), and before the sink changes.
    std::size_t advance(std::size_t frames, FrameSink* sink) {
        if (sink != sink_.target) setTarget(sink);
        return step(frames);
    }
    void flush();

    // playerStop: the fade over 64 display retraces (its frames to `sink`),
    // then the timer given back and every voice stopped. Every frame is in
    // the sink when it returns.
    void stop(FrameSink* sink);

    double frameRate() const;     // the card's, in Hz
    uint64_t frames() const { return machine_.timeline().frame(); }  // card frames since the start
    SongPosition position() const;
    // The order list holds no pattern to play: the song has ended.
    bool songEnded() const { return playerData.songEnded != 0; }

    // The song's passes so far (PassCount).
    const PassCount& passCount() const { return count_; }
    unsigned passes() const { return count_.passes; }
    // The music has come to `end`: its passes, its frame or the song's end.
    bool musicEnded(const MusicEnd& end) const {
        return (end.passes != 0 && count_.passes >= end.passes) || frames() >= end.frames || songEnded();
    }
    // The frame at which the pass under way began.
    uint64_t passStartFrame() const { return count_.passStartFrame; }
    // The frame at which the first pass ended and the rows it played (0
    // while it has not).
    uint64_t firstPassFrames() const { return count_.firstPassFrames; }
    uint32_t firstPassRows() const { return count_.firstPassRows; }

    // The frames of the machine's states kept so far as the song played
    // (see keepState).
    std::vector<uint64_t> keptFrames() const {
        std::vector<uint64_t> frames;
        for (const auto& k : kept_) frames.push_back(k->machine.time.frame);
        return frames;
    }

    Machine& machine() { return machine_; }

private:
    // Between the timeline and the caller's sink. The card renders in runs
    // that begin where the card is reached, so a seek leaves the frames of
    // the run under way before its frame owed, to be mixed with the rest of
    // that run as a play from the start mixes them; this drops them.
    class SeekSink final : public FrameSink {
    public:
        void put(const float* frames, std::size_t count) override {
            std::size_t dropped = std::min(count, dropping);
            dropping -= dropped;
            if (target && count > dropped) target->put(frames + 2 * dropped, count - dropped);
        }
        FrameSink* target = nullptr;
        std::size_t dropping = 0;  // frames owed from before the seek's frame
    };

    void powerOn();
    void setTarget(FrameSink* sink);
    template <typename Done>
    void playUnheard(uint64_t until, Done done);
    bool loadFile(std::string* error);
    bool loadSource(std::string* error);
    bool loadWith(ModuleReader reader, std::string* error);
    // Asked after every timer interrupt: the few instructions of the usual
    // case are inline, what a row changes is not.
    std::size_t step(std::size_t frames) {
        // A row is read one interrupt before its first tick, and that tick
        // runs its commands: after a jump or a break there the position
        // already points at the row before the target. The row's own
        // position is the one that stood before the interrupt that began
        // it, which ends this call.
        const std::pair<int, int> position{playerData.orderPos, playerData.row};
        const uint64_t interrupts = machine_.cpu().timerInterrupts();
        std::size_t passed = machine_.advance(frames, &sink_);
        if (machine_.cpu().timerInterrupts() != interrupts) interruptTaken(position);
        return passed;
    }
    // `position`: the song's before the interrupt. True where the
    // interrupt began or read a row.
    bool interruptTaken(std::pair<int, int> position) {
        const bool row = sharedLoad32(&playerData.rowsPlayed) != count_.rowsSeen || songRules::rowJustRead(playerData);
        if (row) [[unlikely]]
            noteRow(position);
        if (machine_.timeline().frame() >= nextKeep_) [[unlikely]] keepState();
        return row;
    }
    [[gnu::noinline]] void noteRow(std::pair<int, int> position);

    // The machine's state, kept every keepEvery frames of the song as it
    // plays (heard or not) at the first interrupt there that reached the
    // card, with the passes so far: a seek then plays on unheard from the
    // nearest kept state before its frame rather than from the start. The
    // song plays the same every time, so they hold across restarts.
    struct Kept {
        Machine::State machine;
        PassCount count;
    };
    static constexpr uint64_t keepEvery = 10 * 41160;  // frames: 10 s at 15 voices
    static constexpr std::size_t keptAtMost = 1024;    // 20 KB each, nearly 3 hours
    [[gnu::noinline]] void keepState();
    // The latest kept state at or before `frame` from which the music does
    // not end before that frame; nullptr where there is none.
    const Kept* keptBefore(uint64_t frame, const MusicEnd& end) const;
    void restoreKept(const Kept& kept);

    Machine& machine_;
    Options options_;
    SeekSink sink_;
    // What load() took, for a restart.
    std::filesystem::path path_;
    ModuleSource source_;
    // The frame of the first read of every row read so far: the song plays
    // the same every time, so it holds across restarts.
    FirstFrames firstReads_;
    PassCount count_;
    std::vector<std::unique_ptr<Kept>> kept_;  // by frame
    uint64_t nextKeep_ = UINT64_MAX;           // the frame from which the next is kept
};

}  // namespace host
