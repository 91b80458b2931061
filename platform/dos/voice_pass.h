// The voice pass (sequencer/voice_update.cpp) written out by hand for the
// 386: the same port accesses in the same order with the same values, in
// fewer instructions than the compiler finds, for the slowest machines the
// program is for.
#pragma once

#include <stdint.h>

// updateVoices on DOS. Takes nothing and returns nothing, as updateVoices;
// keeps every register the compiled code expects kept.
extern "C" void dosVoicePass();

// updateVoices for a row's first tick in pieces, one an interrupt (see
// tick_handler.cpp): dosVoicePassInPieces makes the pans and the first
// piece, the groups of four from the top while their note starts and cuts
// come to no more than `budget`; while dosVoicePassLeft is 1, the
// interrupt entry makes the next piece in each interrupt (by
// dosVoicePassNextPiece, which may change any register but FS and GS). A
// piece takes a group at least, so eight pieces make the whole pass.
extern "C" void dosVoicePassInPieces(uint8_t budget);
extern "C" uint8_t dosVoicePassLeft;

// Works out what the passes take from the song's channel settings and its
// samples (the highest channels played, the bytes of the pans' writes from
// panTable, the card addresses of the instruments' samples): once panTable
// is set and the samples are on the card, before the timer is hooked.
extern "C" void dosPreparePasses();

// The ramps towards `target` of the voices whose note starts on the next
// tick (preRowStep's loop), on DOS.
extern "C" void dosQuietRamps(uint8_t target);

// gf1RampVoice on DOS, for the compiled code's ramps.
extern "C" void dosRampVoice(uint8_t voice, uint8_t target);
