// The voice pass: carries ChannelState onto the card once per tick. Pans of
// all voices, note starts, volume ramps, frequency writes and arpeggio steps.
#include "gf1/gf1.h"
#include "player/player_data.h"
#include "sequencer/sequencer.h"

#if defined(MUZAK_DOS)
#include "platform/dos/voice_pass.h"

// On the 386 the pass is written by hand (platform/dos/voice_pass.cpp),
// access for access as below.
void updateVoices() { dosVoicePass(); }
#else

static void writeFrequency(uint8_t ch, uint32_t freqValue) {
    gf1SelectVoice(ch);
    gf1Write16(gf1RegFrequency, uint16_t(freqValue));
}

static void arpeggioStep(uint8_t ch) {
    PlayerData& d = playerData;
    uint8_t step = d.arpStep[ch];
    writeFrequency(ch, step == 0 ? d.freqValue[ch] : step == 1 ? d.arpFreqX[ch] : d.arpFreqY[ch]);
    d.arpStep[ch] = uint8_t(step >= 2 ? 0 : step + 1);
}

// Everything is set up while the voice stands stopped; the voice control
// write lets it play.
static void startNote(uint8_t ch) {
    PlayerData& d = playerData;
    d.noteTrigger[ch] = 0;
    gf1StopVoice(ch);
    writeFrequency(ch, d.freqValue[ch]);
    // The voice is selected already: two writes suffice here.
    portWrite8(uint16_t(d.basePort + gf1VoiceSelect), ch);
    portWrite8(uint16_t(d.basePort + gf1VoiceSelect), ch);
    uint32_t sample = uint32_t(d.sampleAddr[ch]) * 16;
    uint32_t position = sample + d.sampleOffset[ch];
    gf1WriteAddress(gf1RegCurrentHigh, position);
    if (d.looped[ch] == 1) {
        gf1WriteAddress(gf1RegStartHigh, sample + d.loopBegin[ch]);
        gf1WriteAddress(gf1RegEndHigh, sample + d.loopEnd[ch]);
        gf1Write8(gf1RegVoiceControl, gf1VoicePlayLoop);
    } else {
        gf1WriteAddress(gf1RegStartHigh, position);
        gf1WriteAddress(gf1RegEndHigh, sample + d.sampleLength[ch]);
        gf1Write8(gf1RegVoiceControl, gf1VoicePlayOnce);
    }
    d.freqChanged[ch] = 0;
    portWrite8(uint16_t(d.basePort + gf1MixControl), gf1MixLineOutOnly);
    gf1Write8(gf1RegReset, gf1ResetRunDacNoIrq);
    gf1RampVolume(ch, d.outputVolume[ch]);  // up from 0, where the stop left it
}

// A note cut stops the voice as a note start does; the channel counts as
// silent until its next note, so no ramp raises the stopped voice's level.
static void cutNote(uint8_t ch) {
    PlayerData& d = playerData;
    d.noteCut[ch] = 0;
    d.active[ch] = 0;
    gf1StopVoice(ch);
}

// A note cut or start, an arpeggio step or a frequency write.
[[gnu::noinline]] static void updateVoiceEvents(uint8_t ch) {
    PlayerData& d = playerData;
    if (d.noteCut[ch]) {
        cutNote(ch);
    } else if (d.noteTrigger[ch] == 1) {
        startNote(ch);
        if (d.arpeggioOn[ch] == 1) arpeggioStep(ch);
    } else {
        gf1RampVolume(ch, d.outputVolume[ch]);
        if (d.arpeggioOn[ch] == 1) {
            arpeggioStep(ch);  // freqChanged stays pending
        } else if (d.freqChanged[ch]) {
            d.freqChanged[ch] = 0;
            writeFrequency(ch, d.freqValue[ch]);
        }
    }
}

static void updateVoice(uint8_t ch) {
    PlayerData& d = playerData;
    if (d.channelMap[ch] == channelOff) return;
    if ((d.noteCut[ch] | d.noteTrigger[ch] | d.arpeggioOn[ch] | d.freqChanged[ch]) != 0) {
        updateVoiceEvents(ch);
    } else if (d.active[ch]) {
        gf1RampVoice(ch, d.outputVolume[ch]);
    }
}

// The channelMap bytes of four channels that are not played.
constexpr uint32_t fourChannelsOff = 0x01010101u * channelOff;

// Note cuts and starts, arpeggios and frequency writes of four neighbouring
// channels: none on most ticks.
static uint32_t fourChannelsEvents(int first) {
    const PlayerData& d = playerData;
    return fourChannels(&d.noteCut[first]) | fourChannels(&d.noteTrigger[first]) |
           fourChannels(&d.arpeggioOn[first]) | fourChannels(&d.freqChanged[first]);
}

void updateVoices() {
    PlayerData& d = playerData;
    // 160 port writes on every tick: written out in full, with no loop
    // around them; each pan goes to the card straight from panTable.
    const uint8_t* pan = d.panTable;
#pragma GCC unroll 32
    for (int voice = 0; voice < channelCount; ++voice) {
        gf1SelectVoice(uint8_t(voice));
        portWrite8(gf1Port(gf1RegisterSelect), gf1RegPan);
        pan = portWriteNext8(gf1Port(gf1DataHigh), pan);
    }
    // Four channels at a time: where none is played, or none has an event
    // and none sounds, the voices are left alone; where none has an event,
    // only the sounding ones ramp.
    for (int group = channelCount - 4; group >= 0; group -= 4) {
        if (fourChannels(&d.channelMap[group]) == fourChannelsOff) continue;
        if (fourChannelsEvents(group) != 0) {
            for (int channel = group + 3; channel >= group; --channel)
                updateVoice(uint8_t(channel));
        } else if (fourChannels(&d.active[group]) != 0) {
            for (int channel = group + 3; channel >= group; --channel)
                gf1RampVolume(uint8_t(channel), d.outputVolume[channel]);
        }
    }
}
#endif
