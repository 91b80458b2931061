// The command pass: the effects of the row being played, applied on each
// tick from channel 31 down to channel 0.
#include "player/player_data.h"
#include "sequencer/command_list.h"
#include "sequencer/divide48.h"
#include "sequencer/sequencer.h"
#include "sequencer/song_position.h"

#if defined(MUZAK_DOS)
#include "platform/dos/command_pass.h"
#endif

// Ends the command of a channel that acts once per row.
static void endCommand(uint8_t ch) { playerData.command[ch] = 0; }

static void doSpeedOrTempo(uint8_t ch, uint8_t info) {
    PlayerData& d = playerData;
    if (info < firstTempoInfo) {
        d.speed = info;
        d.tickCounter = info;
    } else {
        sharedStore8(&d.tempo, info);
        setTickRate(info);
    }
    endCommand(ch);
}

static void doPositionJump(uint8_t ch, uint8_t info) {
    PlayerData& d = playerData;
    if (info >= d.orderCount) return;
    d.orderPos = int16_t(info - 1);
    d.row = lastRow;  // the next read begins the pattern after orderPos
    endCommand(ch);
}

static void doPatternBreak(uint8_t ch, uint8_t info) {
    PlayerData& d = playerData;
    endCommand(ch);
    int position = scanOrder();
    if (position < 0) {
        endSong();
        return;
    }
    enterPattern(position);
    // The target row is found by counting rows from the pattern's start.
    PatternCursor cursor = patternCursor(d.patternSegment, d.patternOffset);
    for (int skipped = 0; skipped < info; ++skipped) skipRow(cursor);
    d.patternOffset = cursor.offset;
    d.row = uint8_t(info - 1);
}

#if !defined(MUZAK_DOS)
static uint32_t boundedPeriod(int32_t period) {
    return uint32_t(period < minPeriod ? minPeriod : period > maxPeriod ? maxPeriod : period);
}

// A speed command earlier in the same pass keeps this true: it sets both.
static bool firstTick() { return playerData.tickCounter == playerData.speed; }

// The first form that matches decides: 0xFF sets 64; x0 slides up and 0y
// down on every tick; xF slides up and Fy down once.
static void doVolumeSlide(uint8_t ch, uint8_t info) {
    PlayerData& d = playerData;
    uint8_t up = info >> 4, down = info & 0x0F;
    int volume = d.volume[ch];
    if (info == 0xFF) {
        volume = maxVolume;
    } else if (down == 0 || down == 0x0F) {
        if (down != 0) endCommand(ch);
        volume += up;
        if (volume > maxVolume) volume = maxVolume;
    } else if (up == 0 || up == 0x0F) {
        if (up != 0) endCommand(ch);
        volume -= down;
        if (volume < 0) volume = 0;
    } else {
        return;
    }
    d.volume[ch] = uint8_t(volume);
    computeOutputVolume(ch);
}

// Fx: four units per step, once; Ex: one unit, once; otherwise four units
// per step on every tick but the first. Down makes the period grow.
static void doPortamento(uint8_t ch, uint8_t info, bool down) {
    PlayerData& d = playerData;
    int32_t amount;
    if (info >= 0xF0) {
        amount = (info & 0x0F) * 4;
        endCommand(ch);
    } else if (info >= 0xE0) {
        amount = info & 0x0F;
        endCommand(ch);
    } else {
        if (firstTick()) return;
        amount = info * 4;
    }
    if (!down) amount = -amount;
    d.period[ch] = boundedPeriod(int32_t(d.period[ch]) + amount);
    d.basePeriod[ch] = boundedPeriod(int32_t(d.basePeriod[ch]) + amount);
    computeFreq(ch);
    d.freqChanged[ch] = 1;
}

static void doPortamentoDown(uint8_t ch, uint8_t info) { doPortamento(ch, info, true); }
static void doPortamentoUp(uint8_t ch, uint8_t info) { doPortamento(ch, info, false); }

// The first half of the sine cycle lowers the period (raises the pitch), the
// second half raises it.
static void doVibrato(uint8_t ch, uint8_t info) {
    PlayerData& d = playerData;
    if (firstTick()) return;
    d.vibratoPos[ch] = uint8_t(d.vibratoPos[ch] + (info >> 4) * 4);
    uint8_t position = d.vibratoPos[ch];
    int32_t delta = (d.sineTable[(position >> 2) & 31] * (info & 0x0F) * 4) >> 7;
    if (!(position & 0x80)) delta = -delta;
    d.period[ch] = boundedPeriod(int32_t(d.basePeriod[ch]) + delta);
    d.freqChanged[ch] = 1;
    computeFreq(ch);
}

static uint32_t arpeggioFreq(uint8_t ch, uint8_t offset) {
    const PlayerData& d = playerData;
    unsigned note = d.note[ch] + offset;
    if (note >= noteCount) note = noteCount - 1;  // past the table: its highest note
    return divide48(d.freqNumeratorLow[ch], d.freqNumeratorHigh[ch], d.periodTable[note]);
}

static void computeArpFreqs(uint8_t ch) {
    PlayerData& d = playerData;
    d.arpFreqX[ch] = arpeggioFreq(ch, d.arpX[ch]);
    d.arpFreqY[ch] = arpeggioFreq(ch, d.arpY[ch]);
}

static void doArpeggio(uint8_t ch, uint8_t info) {
    PlayerData& d = playerData;
    d.arpeggioOn[ch] = 1;
    d.arpX[ch] = info >> 4;
    d.arpY[ch] = info & 0x0F;
    computeArpFreqs(ch);
    endCommand(ch);
}

static void doSampleOffset(uint8_t ch, uint8_t info) {
    playerData.sampleOffset[ch] = uint16_t(info << 8);
    endCommand(ch);
}

// Commands the pass does not act on are stored for the parameter memory only.
static void storeOnly(uint8_t, uint8_t) {}

typedef void (*CommandRoutine)(uint8_t ch, uint8_t info);

static constexpr CommandRoutine routineOf(uint8_t command) {
    switch (command) {
    case commandSpeed: return doSpeedOrTempo;
    case commandPositionJump: return doPositionJump;
    case commandPatternBreak: return doPatternBreak;
    case commandVolumeSlide: return doVolumeSlide;
    case commandPortamentoDown: return doPortamentoDown;
    case commandPortamentoUp: return doPortamentoUp;
    case commandVibrato: return doVibrato;
    case commandArpeggio: return doArpeggio;
    case commandSampleOffset: return doSampleOffset;
    default: return storeOnly;
    }
}

// By command number, up to the last one acted on; numbers past it are
// stored only as well. A table, so that the pass costs one indexed call.
struct CommandRoutines {
    CommandRoutine of[commandRoutineCount];
};
static constexpr CommandRoutines commandRoutines = [] {
    CommandRoutines table{};
    for (uint8_t command = 0; command < commandRoutineCount; ++command) table.of[command] = routineOf(command);
    return table;
}();

// A routine for every command that the command list marks as acted on, and
// for no other.
static_assert([] {
    for (uint8_t command = 0; command < commandCount; ++command)
        if ((routineOf(command) != storeOnly) != commandActedOn(command)) return false;
    return true;
}());

// Most channels have no command on most ticks: eight at a time are passed
// over with one test of their command bytes. Within a group the commands
// are read one by one, as a command may end the others (the song's end).
void runCommands() {
    PlayerData& d = playerData;
    for (int group = channelCount - 8; group >= 0; group -= 8) {
        if ((fourChannels(&d.command[group]) | fourChannels(&d.command[group + 4])) == 0) continue;
#pragma GCC unroll 8
        for (int channel = group + 7; channel >= group; --channel) {
            uint8_t ch = uint8_t(channel);
            uint8_t command = d.command[ch];
            if (command == 0 || command >= commandRoutineCount || d.channelMap[ch] == channelOff)
                continue;
            commandRoutines.of[command](ch, d.info[ch]);
        }
    }
}
#else
// On the 386 the pass is written by hand (platform/dos/command_pass.cpp),
// which calls these for the commands that act on the song itself.
void runCommands() { dosCommandPass(); }
extern "C" void dosSpeedOrTempo(uint8_t ch, uint8_t info) { doSpeedOrTempo(ch, info); }
extern "C" void dosPositionJump(uint8_t ch, uint8_t info) { doPositionJump(ch, info); }
extern "C" void dosPatternBreak(uint8_t ch, uint8_t info) { doPatternBreak(ch, info); }
#endif
