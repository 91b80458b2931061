// playerInit, playerStart, playerStop and playerRowsPlayed.
#include "gf1/gf1.h"
#include "player/player.h"
#include "player/player_data.h"
#include "sequencer/sequencer.h"

constexpr uint16_t displayStatusPort = 0x3DA;
constexpr uint8_t verticalRetrace = 0x08;
constexpr uint8_t defaultTempo = 125;  // the format's own default

void playerInit(uint16_t basePort) {
    PlayerData& d = playerData;
    d.basePort = basePort;
    gf1Reset();
    for (int octave = 1; octave < 8; ++octave)
        for (int semitone = 0; semitone < 12; ++semitone)
            d.periodTable[octave * 12 + semitone] = d.periodTable[semitone] >> octave;
}

void resetSongState() {
    PlayerData& d = playerData;
    sharedStore32(&d.rowsPlayed, 0);
    d.orderPos = -1;
    d.row = lastRow;  // the first read begins a pattern
    d.speed = d.initialSpeed;
    d.tempo = d.initialTempo;
    d.tickCounter = 1;  // the first row is read on the first interrupt
    d.songEnded = 0;
    clearChannels(d.active);
    clearChannels(d.noteTrigger);
    clearChannels(d.freqChanged);
    clearChannels(d.noteCut);
}

void playerStart() {
    PlayerData& d = playerData;
    resetSongState();
    // Tempos below 3 give no timer rate that fits the divisor.
    if (d.tempo < 3) d.tempo = defaultTempo;
    gf1Reset();
    for (int voice = 0; voice < channelCount; ++voice) {
        d.panTable[voice] = 0;
        if (d.channelMap[voice] == channelOff) continue;
        d.panTable[voice] = uint8_t(d.channelMap[voice] * 9 + 3);  // 3 left, 12 right
        gf1SelectVoice(uint8_t(voice));
        gf1Write8(gf1RegPan, d.panTable[voice]);
    }
#if defined(MUZAK_DOS)
    dosPreparePasses();
#endif
    hookTimer();
}

// How long one wait for the retrace may take: 1/20 s of timer interrupts at
// the song's tempo (6.4 x tempo of them per second), more than three
// refreshes of a colour display. Without a colour adapter the status port
// reads a constant and the retrace never comes.
static uint16_t retraceWaitInterrupts() {
    return uint16_t(sharedLoad8(&playerData.tempo) * 8 / 25 + 1);
}

// Polls the display status until the retrace bit reads `inRetrace`, or until
// the bound has passed. The timer interrupts go on meanwhile and each one
// changes subTick: that is the clock.
static void waitForRetrace(bool inRetrace) {
    uint16_t left = retraceWaitInterrupts();
    uint8_t seen = sharedLoad8(&playerData.subTick);
    while (((portRead8(displayStatusPort) & verticalRetrace) != 0) != inRetrace) {
        uint8_t now = sharedLoad8(&playerData.subTick);
        if (now == seen) continue;
        seen = now;
        if (--left == 0) return;
    }
}

static void waitForRetraceStart() {
    waitForRetrace(false);
    waitForRetrace(true);
}

void playerStop() {
    PlayerData& d = playerData;
    for (int step = 0; step < 64; ++step) {
        sharedStore8(&d.masterVolume, uint8_t(sharedLoad8(&d.masterVolume) - 1));
        waitForRetraceStart();
    }
    dosSetVector(8, d.savedTimerVector);
    setTimerDivisor(0);
    for (int voice = 0; voice < channelCount; ++voice) gf1StopVoice(uint8_t(voice));
}

uint32_t playerRowsPlayed() { return sharedLoad32(&playerData.rowsPlayed); }
