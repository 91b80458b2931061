// The command pass (sequencer/commands.cpp) written out by hand for the
// 386: the same effects of the same commands, in fewer instructions than
// the compiler finds.
#pragma once

#include <stdint.h>

// runCommands on DOS.
extern "C" void dosCommandPass();

// After a row read an interrupt ahead of its tick: what the tick's pass
// would work out for the row's arpeggios and fine portamentos, worked out
// now and kept beside PlayerData until that pass copies it.
extern "C" void dosPrepareCommands();

// The compiled routines the pass calls for the commands that act on the
// song itself (commands.cpp): the channel, the info.
extern "C" void dosSpeedOrTempo(uint8_t ch, uint8_t info);
extern "C" void dosPositionJump(uint8_t ch, uint8_t info);
extern "C" void dosPatternBreak(uint8_t ch, uint8_t info);
