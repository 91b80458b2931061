#include "platform/host/playback.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "launcher/launcher.h"
#include "platform/platform.h"
#include "player/player.h"
#include "player/player_data.h"

namespace host {

namespace {

// playerLoad takes a plain routine: the source of the load under way.
ModuleSource activeSource;

// As the emulated DOS read: what the source has, nothing beyond the top of
// conventional memory; the rest of the destination stays as it was.
uint16_t readFromSource(uint32_t position, uint16_t count, uint16_t segment, uint16_t offset) {
    uint32_t linear = ConventionalMemory::linear(segment, offset);
    if (linear >= conventionalSize) return 0;
    std::size_t room = std::min<std::size_t>(count, conventionalSize - linear);
    std::size_t got = activeSource(position, Machine::instance().memory().data() + linear, room);
    return uint16_t(std::min(got, room));
}

}  // namespace

ModuleSource sourceOf(std::span<const uint8_t> bytes) {
    return [bytes](uint32_t position, uint8_t* to, std::size_t count) -> std::size_t {
        if (position >= bytes.size()) return 0;
        std::size_t n = std::min(count, bytes.size() - position);
        std::copy_n(bytes.begin() + position, n, to);
        return n;
    };
}

Playback::Playback(Options options) : machine_(Machine::instance()), options_(std::move(options)) {
    powerOn();
}

// A fresh machine, as the launcher finds it once DOS has started it.
void Playback::powerOn() {
    sink_.dropping = 0;
    Machine::Options machineOptions;
    machineOptions.mix = options_.mix;
    machine_.reset(machineOptions);
    if (options_.trace) machine_.trace().setListener(options_.trace);
    keepLauncherBlock();
    playerInit(gf1BasePort);
}

bool Playback::load(const std::filesystem::path& path, std::string* error) {
    kept_.clear();
    path_ = path;
    source_ = nullptr;
    return loadFile(error);
}

bool Playback::loadFile(std::string* error) {
    const std::filesystem::path& path = path_;
    if (!moduleOpen(path.c_str())) {
        if (error) *error = "cannot open " + path.string();
        return false;
    }
    bool loaded = loadWith(moduleRead, error);
    moduleClose();
    return loaded;
}

bool Playback::load(ModuleSource source, std::string* error) {
    kept_.clear();
    path_.clear();
    source_ = std::move(source);
    return loadSource(error);
}

bool Playback::loadSource(std::string* error) {
    activeSource = source_;
    bool loaded = loadWith(readFromSource, error);
    activeSource = nullptr;
    return loaded;
}

bool Playback::loadWith(ModuleReader reader, std::string* error) {
    if (launcherLoad(reader)) return true;
    if (error) *error = "the module cannot be loaded";
    return false;
}

ModuleSummary Playback::summary() const {
    const PlayerData& d = playerData;
    unsigned channels = 0;
    uint32_t played = 0;
    for (int c = 0; c < channelCount; ++c)
        if (d.channelMap[c] != channelOff) {
            ++channels;
            played |= uint32_t(1) << c;
        }
    return {d.orderCount,   d.instrumentCount, d.patternCount, channels, played, d.initialSpeed,
            d.initialTempo, d.patternBlockEnd - d.patternBlockStart};
}

void Playback::start() {
    playerStart();
    count_ = {};
    // A traced play must show every access from its start, and a play
    // without the mix has no seeks worth keeping states for.
    nextKeep_ = options_.trace || !options_.mix || !options_.keepStates ? UINT64_MAX : kept_.empty() ? keepEvery : kept_.back()->machine.time.frame + keepEvery;
}

bool Playback::restart(std::string* error) {
    powerOn();
    if (!(path_.empty() ? loadSource(error) : loadFile(error))) return false;
    start();
    return true;
}

// The frames owed go to the sink they were played for; after a seek those
// owed are the ones to drop, and the next sink gets the rest of their run.
void Playback::setTarget(FrameSink* sink) {
    if (sink == sink_.target) return;
    if (sink_.dropping == 0) machine_.timeline().settle();
    sink_.target = sink;
}

// What an interrupt did to the rows: one begun (the passes) or one read
// (where a seek to it lands).
void Playback::noteRow(std::pair<int, int> position) {
    if (uint32_t rows = sharedLoad32(&playerData.rowsPlayed); rows != count_.rowsSeen) {
        count_.rowsSeen = rows;
        count_.rowBegun(position, frames());
    }
    if (songRules::rowJustRead(playerData)) {
        const PlayerData& d = playerData;
        firstReads_.note(d.orderPos, d.row, frames());
    }
}

bool Playback::seek(uint64_t frame, MusicEnd end) {
    const Kept* kept = keptBefore(frame, end);
    if (kept && (frame < frames() || kept->machine.time.frame > frames()))
        restoreKept(*kept);
    else if (frame < frames() && !restart())
        return false;
    playUnheard(std::min(frame, end.frames), [&] { return musicEnded(end); });
    return frames() == frame;
}

// The song's frames pass with the voices moving as a render moves them but
// nothing mixed, up to frame `until` or until `done` (which changes only
// where an interrupt begins or reads a row, or ends the song); then the card
// mixes again from the frame reached, within the run of frames under way
// there.
template <typename Done>
void Playback::playUnheard(uint64_t until, Done done) {
    if (frames() >= until || done()) return;
    Timeline& timeline = machine_.timeline();
    const CardFrames heard = timeline.cardFrames();
    if (sink_.dropping == 0) timeline.settle();  // what was played before goes to its sink
    if (heard == CardFrames::mixed) timeline.setCardFrames(CardFrames::skipped);
    if (machine_.cpu().timeShared()) {
        while (frames() < until && !done()) step(std::size_t(std::min<uint64_t>(until - frames(), SIZE_MAX)));
    } else {
        // Straight from interrupt to interrupt: between two of them nothing
        // but time moves, so the position after one is the one before the next.
        // Quiet interrupts change neither the rows nor the card: they need
        // no look afterwards, but for the state to be kept, from whose frame
        // on every interrupt is taken the usual way until it is. They leave
        // the timer's line open, so the interrupt after them is taken too.
        const Cpu& cpu = machine_.cpu();
        uint64_t interrupts = cpu.timerInterrupts();
        std::pair<int, int> position{playerData.orderPos, playerData.row};
        const bool watched = machine_.bus().watched();
        timeline.setSink(&sink_);
        timeline.runToFrame(
            until,
            [&] {
                if (cpu.timerInterrupts() == interrupts) return false;  // the line masked or busy
                interrupts = cpu.timerInterrupts();
                if (interruptTaken(position) || songEnded()) [[unlikely]]
                    if (done()) return true;
                position = {playerData.orderPos, playerData.row};
                return false;
            },
            [&]() -> Timeline::QuietRun {
                if (watched || frames() >= nextKeep_) return {};
                return {cpu.quietTimerInterruptsAhead(), nextKeep_};
            });
    }
    timeline.setCardFrames(heard);
    sink_.dropping = heard == CardFrames::mixed ? timeline.owedFrames() : 0;
}

bool Playback::seekRow(int order, int row, MusicEnd end) {
    // A row not read yet is first read from here on.
    if (auto frame = firstReadFrame(order, row)) return seek(*frame, end);
    playUnheard(end.frames, [&] { return musicEnded(end) || firstReadFrame(order, row); });
    return firstReadFrame(order, row) == frames();
}

std::optional<uint64_t> Playback::firstReadFrame(int order, int row) const {
    return firstReads_.find(order, row);
}

void Playback::setGain(double decibels) {
    machine_.card().setOutputGain(float(std::pow(10.0, decibels / 20.0)));
}

void PassCount::rowBegun(std::pair<int, int> position, uint64_t frame) {
    ++passRows;
    if (visited.insert(position.first, position.second)) return;
    ++passes;
    passStartFrame = frame;
    if (passes == 1) {
        firstPassFrames = frame;
        firstPassRows = passRows - 1;
    }
    passRows = 1;
    visited.clear();
    visited.insert(position.first, position.second);
}

void Playback::keepState() {
    if (!machine_.canSave()) return;  // frames owed: at a later interrupt
    auto kept = std::make_unique<Kept>();
    machine_.save(&kept->machine);
    kept->count = count_;
    if (kept_.empty() || kept_.back()->machine.time.frame < frames()) kept_.push_back(std::move(kept));
    nextKeep_ = kept_.size() >= keptAtMost ? UINT64_MAX : kept_.back()->machine.time.frame + keepEvery;
}

const Playback::Kept* Playback::keptBefore(uint64_t frame, const MusicEnd& end) const {
    auto after = std::upper_bound(kept_.begin(), kept_.end(), frame,
                                  [](uint64_t f, const std::unique_ptr<Kept>& k) { return f < k->machine.time.frame; });
    for (auto at = after; at != kept_.begin();) {
        const Kept& k = **--at;
        const bool ended = (end.passes != 0 && k.count.passes >= end.passes) || k.machine.time.frame >= end.frames ||
                           k.machine.player.songEnded;
        if (!ended) return &k;
    }
    return nullptr;
}

// As a restart and a play up to the state's frame would leave it: what was
// played before goes to its sink, what is owed to a render is dropped.
void Playback::restoreKept(const Kept& kept) {
    if (sink_.dropping == 0) machine_.timeline().settle();
    sink_.dropping = 0;
    machine_.restore(kept.machine);
    count_ = kept.count;
    nextKeep_ = kept_.size() >= keptAtMost ? UINT64_MAX : kept_.back()->machine.time.frame + keepEvery;
}

void Playback::flush() { machine_.timeline().settle(); }

void Playback::stop(FrameSink* sink) {
    setTarget(sink);
    machine_.timeline().setSink(&sink_);
    playerStop();
    machine_.timeline().settle();
}

double Playback::frameRate() const { return machine_.card().frameRate(); }


SongPosition Playback::position() const {
    const PlayerData& d = playerData;
    int order = d.orderPos;
    int pattern = order >= 0 && order < orderSlots ? d.orderList[order] : -1;
    return {order, pattern, d.row, d.speed, d.tempo, playerRowsPlayed()};
}


}  // namespace host
