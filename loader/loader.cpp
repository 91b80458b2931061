// The module loader. For now it loads nothing.
#include "player/player.h"

uint16_t playerLoad(ModuleReader, uint16_t) { return 0; }
