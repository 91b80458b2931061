// The initial contents of PlayerData. Members not named start zero.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include "player/player_data.h"

#include "launcher/layout.h"

#if defined(MUZAK_DOS)
// The place for the linker script, which puts the section there.
[[gnu::used]] static void playerDataSymbols() {
    asm(".globl playerDataPlace\n.set playerDataPlace, %c0" : : "i"(playerDataOffset));
}
#define PLAYER_DATA_SECTION [[gnu::section(".playerdata")]]
#else
#define PLAYER_DATA_SECTION
#endif

PLAYER_DATA_SECTION PlayerData playerDataImage = {
    .volumeTable = {0xA4, 0xB0, 0xB8, 0xBC, 0xBE, 0xC0, 0xC4, 0xC8, 0xCC, 0xD0, 0xD2, 0xD4, 0xD6,
                    0xD8, 0xDA, 0xDC, 0xDE, 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8,
                    0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF1, 0xF2, 0xF2, 0xF3,
                    0xF3, 0xF4, 0xF4, 0xF5, 0xF5, 0xF6, 0xF6, 0xF7, 0xF7, 0xF8, 0xF8, 0xF9, 0xF9,
                    0xFA, 0xFA, 0xFB, 0xFB, 0xFC, 0xFC, 0xFD, 0xFD, 0xFE, 0xFE, 0xFF, 0xFF, 0xFF},
    // round(255 * sin(pi * i / 32)): the first half of a sine cycle.
    .sineTable = {0,   25,  50,  74,  98,  120, 142, 162, 180, 197, 212, 225, 236, 244, 250, 254,
                  255, 254, 250, 244, 236, 225, 212, 197, 180, 162, 142, 120, 98,  74,  50,  25},
    // Octave 0; playerInit derives octaves 1 to 7 by shifting.
    .periodTable = {27392, 25856, 24384, 23040, 21696, 20480, 19328, 18240, 17216, 16256, 15360,
                    14512},
    .masterVolume = 64,
    .subTick = 1,
    .tickCounter = 1,
};
