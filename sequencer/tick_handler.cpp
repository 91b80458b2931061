// Interrupt 8: sixteen interrupts make one tick. The interrupt before a tick
// that begins a row reads the row; the tick's own interrupt counts the speed
// down and runs the command and voice passes.
#include "gf1/gf1.h"
#include "player/player_data.h"
#include "sequencer/sequencer.h"

// Reads the row due on the next tick and ramps the voices that get a new note
// towards a quiet level, so that their restart does not click.
// Out of line: the tick's own interrupt, which runs far more often, keeps
// its entry short.
[[gnu::noinline]] static void preRowStep() {
    PlayerData& d = playerData;
    if (d.tickCounter != 1) return;
    readRow();
#if defined(MUZAK_DOS)
    dosQuietRamps(d.volumeTable[1]);  // by hand (platform/dos/voice_pass.cpp), as below
#else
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
