// What the tracker does with each command that this player leaves alone,
// by its name, and what a module's author can write instead. Which commands
// those are is the command list's word (sequencer/command_list.h): the
// table here holds a row for each command it does not act on and none for
// one it does, which the build checks, so that a command the player takes
// up cannot keep its advice, nor a new one go without.
#pragma once

#include <cstdint>

namespace render {

// S's sub-command is the high nibble of its info.
enum SpecialCommand : uint8_t {
    specialFilter = 0x0,
    specialGlissando = 0x1,
    specialFinetune = 0x2,
    specialVibratoWaveform = 0x3,
    specialTremoloWaveform = 0x4,
    specialPan = 0x8,
    specialStereoControl = 0xA,
    specialPatternLoop = 0xB,
    specialNoteCut = 0xC,
    specialNoteDelay = 0xD,
    specialPatternDelay = 0xE,
    specialFunkRepeat = 0xF,
};

struct CommandAdvice {
    uint8_t command;     // the command's number, or S's sub-command
    const char* name;    // "" where the format names none
    const char* advice;  // what to write instead
    // It changes how long the tracker plays a row: its finding gives the
    // pass's length here and as the tracker would time it.
    bool timesThePass = false;
};

// For a command from A to Z that the player does not act on, but S, which
// specialAdvice tells by its sub-command.
const CommandAdvice& commandAdvice(uint8_t command);
const CommandAdvice& specialAdvice(int sub);

}  // namespace render
