/*
 * Answers both lookups by a linear search through one of two constant tables, one keyed by command
 * number and one by S's sub-command, and falls back to a nameless row when nothing matches. Both
 * lookups return references to static data, so a caller may keep them. A compile-time check ties
 * the first table to the command list; the second has no such check.
 */
#include "tools/render/command_advice.h"

#include <algorithm>
#include <iterator>

#include "sequencer/command_list.h"

namespace render {

namespace {

constexpr const char* writeItOut = "write the effect out, or leave it out";
constexpr const char* chooseTheSide = "choose the channel's side (left or right) instead";

// The trailing true sets timesThePass, on which the report adds the pass's two lengths to the
// finding; rows without it keep the default false.
constexpr CommandAdvice letters[] = {
    {commandTonePortamento, "tone portamento", "slide with E or F instead, or start the note itself"},
    {commandTremor, "tremor", writeItOut},
    {commandVibratoVolumeSlide, "vibrato and volume slide", "write it as H and D on rows of their own"},
    {commandTonePortamentoVolumeSlide, "tone portamento and volume slide", "write it as E or F and D"},
    {commandChannelVolume, "channel volume", "set the notes' volumes instead"},
    {commandChannelVolumeSlide, "channel volume slide", "slide the notes' volumes with D instead"},
    {commandPanningSlide, "panning slide", chooseTheSide},
    {commandRetrigger, "retrigger", "write the repeated notes out"},
    {commandTremolo, "tremolo", writeItOut},
    {commandTempo, "tempo", "use A from 0x20 for the tempo", true},
    {commandFineVibrato, "fine vibrato", "use H instead"},
    {commandGlobalVolume, "global volume", "set the notes' volumes instead"},
    {commandGlobalVolumeSlide, "global volume slide", "slide the notes' volumes with D instead"},
    {commandPanning, "panning", chooseTheSide},
    {commandPanbrello, "panbrello", writeItOut},
    {commandMidiMacro, "MIDI macro", writeItOut},
};

// The key here is the high nibble of S's info, so SB2 finds the row for 0xB. Nibbles without a
// row, such as 0x5, get the fallback of specialAdvice.
constexpr CommandAdvice specials[] = {
    {specialFilter, "filter", "leave it out"},
    {specialGlissando, "glissando", "leave it out"},
    {specialFinetune, "finetune", "set the sample's C2Spd instead"},
    {specialVibratoWaveform, "vibrato waveform", "leave it out: the vibrato is a sine here"},
    {specialTremoloWaveform, "tremolo waveform", "leave it out"},
    {specialPan, "pan", chooseTheSide},
    {specialStereoControl, "stereo control", "leave it out"},
    {specialPatternLoop, "pattern loop", "write the loop out: copy its rows", true},
    {specialNoteCut, "note cut", "cut the note with a note cut (^^) on a row of its own"},
    {specialNoteDelay, "note delay", "put the note on the row where it should start"},
    {specialPatternDelay, "pattern delay", "repeat the row instead", true},
    {specialFunkRepeat, "funk repeat", "leave it out"},
};

constexpr bool hasRow(uint8_t command) {
    return std::any_of(std::begin(letters), std::end(letters),
                       [command](const CommandAdvice& a) { return a.command == command; });
}

// A row for each letter the command pass does not act on (S has its table
// of sub-commands), and for no other.
constexpr bool followsTheCommandList() {
    // Both sides must agree: a missing row fails the build as surely as a surplus one. S has to be
    // without a row, since the right side is false for it.
    for (uint8_t command = commandSpeed; command < commandCount; ++command)
        if (hasRow(command) != (!commandActedOn(command) && command != commandSpecial)) return false;
    return true;
}
static_assert(followsTheCommandList(),
              "a command the player does not act on needs its advice here, and one it acts on has none");

const CommandAdvice& find(const CommandAdvice* begin, const CommandAdvice* end, int number,
                          const CommandAdvice& otherwise) {
    // The search gives the end pointer when no row matches, which must be tested before it is
    // dereferenced.
    const CommandAdvice* row = std::find_if(begin, end, [number](const CommandAdvice& a) { return a.command == number; });
    return row == end ? otherwise : *row;
}

}  // namespace

const CommandAdvice& commandAdvice(uint8_t command) {
    // Static, because the reference returned outlives the call. The empty name makes the report
    // leave out the brackets after the command.
    static constexpr CommandAdvice unnamed{0, "", writeItOut};
    return find(std::begin(letters), std::end(letters), command, unnamed);
}

const CommandAdvice& specialAdvice(int sub) {
    static constexpr CommandAdvice unnamed{0, "", "leave it out"};
    return find(std::begin(specials), std::end(specials), sub, unnamed);
}

}  // namespace render
