/*
 * Two switches turn a command number, or the sub-command of S, into a name and a piece of advice,
 * both string literals, so the result can be copied and kept without owning anything. The
 * compatibility report puts the name in brackets after the command's letter and the advice after a
 * semicolon. A number without a case gets an empty name, at which the report leaves the brackets
 * out.
 */
#include "tools/render/command_advice.h"

#include "sequencer/command_list.h"

namespace render {

namespace {

// The phrases begin in lower case and end without a full stop because they are joined into a
// longer sentence.
constexpr const char* writeItOut = "write the effect out, or leave it out";
constexpr const char* chooseTheSide = "choose the channel's side (left or right) instead";

}  // namespace

// S has no case here, because its meaning depends on its info; the report sends it to
// specialAdvice.
CommandAdvice commandAdvice(uint8_t command) {
    switch (command) {
    case commandTonePortamento: return {"tone portamento", "slide with E or F instead, or start the note itself"};
    case commandTremor: return {"tremor", writeItOut};
    case commandVibratoVolumeSlide: return {"vibrato and volume slide", "write it as H and D on rows of their own"};
    case commandTonePortamentoVolumeSlide: return {"tone portamento and volume slide", "write it as E or F and D"};
    case commandChannelVolume: return {"channel volume", "set the notes' volumes instead"};
    case commandChannelVolumeSlide: return {"channel volume slide", "slide the notes' volumes with D instead"};
    case commandPanningSlide: return {"panning slide", chooseTheSide};
    case commandRetrigger: return {"retrigger", "write the repeated notes out"};
    case commandTremolo: return {"tremolo", writeItOut};
    case commandTempo: return {"tempo", "use A from 0x20 for the tempo"};
    case commandFineVibrato: return {"fine vibrato", "use H instead"};
    case commandGlobalVolume: return {"global volume", "set the notes' volumes instead"};
    case commandGlobalVolumeSlide: return {"global volume slide", "slide the notes' volumes with D instead"};
    case commandPanning: return {"panning", chooseTheSide};
    case commandPanbrello: return {"panbrello", writeItOut};
    case commandMidiMacro: return {"MIDI macro", writeItOut};
    default: return {"", writeItOut};
    }
}

// Expects the high nibble alone: SD3 comes in as 0xD and gives the note delay. The values 5, 6, 7
// and 9 have no case and take the default.
CommandAdvice specialAdvice(int sub) {
    switch (sub) {
    case specialFilter: return {"filter", "leave it out"};
    case specialGlissando: return {"glissando", "leave it out"};
    case specialFinetune: return {"finetune", "set the sample's C2Spd instead"};
    case specialVibratoWaveform: return {"vibrato waveform", "leave it out: the vibrato is a sine here"};
    case specialTremoloWaveform: return {"tremolo waveform", "leave it out"};
    case specialPan: return {"pan", chooseTheSide};
    case specialStereoControl: return {"stereo control", "leave it out"};
    case specialPatternLoop: return {"pattern loop", "write the loop out: copy its rows"};
    case specialNoteCut: return {"note cut", "cut the note with a note cut (^^) on a row of its own"};
    case specialNoteDelay: return {"note delay", "put the note on the row where it should start"};
    case specialPatternDelay: return {"pattern delay", "repeat the row instead"};
    case specialFunkRepeat: return {"funk repeat", "leave it out"};
    default: return {"", "leave it out"};
    }
}

}  // namespace render
