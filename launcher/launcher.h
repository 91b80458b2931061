// The launcher: the program's run from entry to exit.
#pragma once

#include <stdint.h>

#include "launcher/layout.h"

// The files the launcher works with, in the current directory.
extern const char moduleFileName[];    // "muzak.pcx"
extern const char childProgramName[];  // "main.pcx"

// Runs the whole program and ends it through DOS with exit code 0. On DOS
// the terminate call does not return; on the emulated PC it records the
// code and this routine returns.
void launcherMain();

// The module reader handed to the player: seek from the start, then read;
// the bytes that the read delivered.
uint16_t moduleRead(uint32_t position, uint16_t count, uint16_t segment, uint16_t offset);
