// What the tracker does with each command that this player leaves alone,
// by its name, and what a module's author can write instead.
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
    const char* name;    // "" where the format names none
    const char* advice;  // what to write instead
};

// For a command from A to Z, and for S by its sub-command.
CommandAdvice commandAdvice(uint8_t command);
CommandAdvice specialAdvice(int sub);

}  // namespace render
