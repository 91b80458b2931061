// Interrupt 8: sixteen interrupts make one tick. The interrupt before a tick
// that begins a row reads the row; the tick's own interrupt counts the speed
// down and runs the command and voice passes.
#include "gf1/gf1.h"
#include "player/player_data.h"
#include "sequencer/sequencer.h"
#if defined(MUZAK_DOS)
#include "platform/dos/command_pass.h"
#include "platform/dos/row_pass.h"
#include "platform/dos/voice_pass.h"

// On the 386 the row is read one interrupt before the pre-row step (see
// tickHandler below), which then only ramps. The main flow may lower the
// master volume between the two (the fade): the levels that the reading
// worked out from it are then worked out again, so that they are the ones
// a reading in the pre-row step would give.
static uint8_t rowReadAhead;      // 1: the row due on the next tick is read
static uint8_t masterVolumeRead;  // the master volume it was read with

static void readRowAhead() {
    masterVolumeRead = sharedLoad8(&playerData.masterVolume);
    dosRowLevels = 0;
    readRow();
    dosPrepareCommands();  // the tick's command pass then copies its work
    rowReadAhead = 1;
}

static void levelsAgain() {
    for (int ch = 0; ch < channelCount; ++ch)
        if (dosRowLevels >> ch & 1) computeOutputVolume(uint8_t(ch));
}
#endif

// Reads the row due on the next tick and ramps the voices that get a new note
// towards a quiet level, so that their restart does not click.
// Out of line: the tick's own interrupt, which runs far more often, keeps
// its entry short.
[[gnu::noinline]] static void preRowStep() {
    PlayerData& d = playerData;
    if (d.tickCounter != 1) return;
#if defined(MUZAK_DOS)
    if (!rowReadAhead) {
        readRowAhead();  // the song's first row: its first interrupt finds preRowSubTick
    } else if (sharedLoad8(&d.masterVolume) != masterVolumeRead) {
        levelsAgain();
    }
    rowReadAhead = 0;
    dosQuietRamps(d.volumeTable[1]);  // by hand (platform/dos/voice_pass.cpp), as below
#else
    readRow();
    for (int group = channelCount - 4; group >= 0; group -= 4) {
        if (fourChannels(&d.noteTrigger[group]) == 0) continue;
        for (int ch = group + 3; ch >= group; --ch)
            if (d.noteTrigger[ch] == 1) gf1RampVolume(uint8_t(ch), d.volumeTable[1]);
    }
#endif
}

// The tick's first half: the speed count-down, the rows begun, the command
// pass.
static void advanceTick() {
    PlayerData& d = playerData;
    d.tickCounter = uint8_t(d.tickCounter - 1);
    if (d.tickCounter == 0) {
        d.tickCounter = d.speed;
        sharedStore32(&d.rowsPlayed, sharedLoad32(&d.rowsPlayed) + 1);
    }
    runCommands();
}

#if !defined(MUZAK_DOS)
void tickHandler() {
    PlayerData& d = playerData;
    uint8_t before = d.subTick;
    sharedStore8(&d.subTick, uint8_t(before - 1));
    if (before == preRowSubTick) {
        preRowStep();
    } else if (before == 0) {
        sharedStore8(&d.subTick, interruptsPerTick - 1);
        advanceTick();
        updateVoices();
    }
    portWrite8(picCommandPort, endOfInterrupt);  // last: nothing may interrupt the work above
}
#else
// On the 386 a row's first tick is the heaviest work the handler meets:
// its note starts can take longer than the two timer periods that one
// latched edge allows. Its voice pass goes in pieces, one an interrupt, from
// the tick's own interrupt on into those after it, which would only count
// down: the same port accesses in the same order, with ends of interrupt
// between them. A piece takes as many note starts as the slowest machine
// the program is for makes in about half a timer period, so the pieces keep
// pace with the timer; the faster the tempo, the fewer. And the row itself
// is read in the interrupt before the pre-row step (rowReadSubTick), which
// would only count down, so that the pre-row step's ramps, which must come
// before the tick, have the pre-row interrupt to themselves.
constexpr unsigned pieceStartsAtTempo1 = 1050;  // note starts a piece, times the tempo

void tickHandler() {
    PlayerData& d = playerData;
    uint8_t before = d.subTick;
    sharedStore8(&d.subTick, uint8_t(before - 1));
    if (before == rowReadSubTick) {
        if (d.tickCounter == 1) readRowAhead();
    } else if (before == preRowSubTick) {
        preRowStep();
    } else if (before == 0) {
        sharedStore8(&d.subTick, interruptsPerTick - 1);
        bool rowBegins = d.tickCounter == 1;
        advanceTick();
        if (rowBegins) {
            // Tempos below 3 never play (playerStart), but the handler
            // divides by none of them.
            uint8_t tempo = sharedLoad8(&d.tempo);
            unsigned starts = tempo < 3 ? 0xFF : pieceStartsAtTempo1 / tempo;
            dosVoicePassInPieces(uint8_t(starts < 0xFF ? starts : 0xFF));
        } else {
            updateVoices();
        }
    }
    // The DOS entry makes the pieces after the tick's own interrupt
    // (platform/dos/tick_entry.cpp): eight at most, so the pass ends long
    // before the next row's pre-row step.
    portWrite8(picCommandPort, endOfInterrupt);  // last: nothing may interrupt the work above
}
#endif
