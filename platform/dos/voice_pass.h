// The voice pass (sequencer/voice_update.cpp) written out by hand for the
// 386: the same port accesses in the same order with the same values, in
// fewer instructions than the compiler finds, for the slowest machines the
// program is for.
#pragma once

#include <stdint.h>

// updateVoices on DOS. Takes nothing and returns nothing, as updateVoices;
// keeps every register the compiled code expects kept.
extern "C" void dosVoicePass();

// Works out what the passes take from the song's channel settings (the
// highest channels played, the bytes of the pans' writes from panTable):
// once panTable is set, before the timer is hooked.
extern "C" void dosPreparePasses();

// The ramps towards `target` of the voices whose note starts on the next
// tick (preRowStep's loop), on DOS.
extern "C" void dosQuietRamps(uint8_t target);

// gf1RampVoice on DOS, for the compiled code's ramps.
extern "C" void dosRampVoice(uint8_t voice, uint8_t target);
