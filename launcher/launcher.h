// The launcher: the program's run from entry to exit.
#pragma once

#include <stdint.h>

#include "launcher/layout.h"
#include "player/player.h"

// The files the launcher works with, in the current directory.
extern const char moduleFileName[];    // "muzak.pcx"
extern const char childProgramName[];  // "main.pcx"

// Runs the whole program and ends it through DOS with exit code 0. On DOS
// the terminate call does not return; on the emulated PC it records the
// code and this routine returns.
void launcherMain();

// Steps of launcherMain before the child runs, which a host that plays a
// module as the launcher does (platform/host/playback.*) takes too: the
// launcher's 64 KB kept; the module file opened; once the player is
// initialised, the module loaded through `reader` into the pattern buffer
// (false: nothing to play); the file closed when the playing is over.
void keepLauncherBlock();
bool moduleOpen(const char* name);
bool launcherLoad(ModuleReader reader);
void moduleClose();

// The module reader handed to the player: seek from the start, then read
// the file moduleOpen opened; the bytes that the read delivered.
uint16_t moduleRead(uint32_t position, uint16_t count, uint16_t segment, uint16_t offset);
