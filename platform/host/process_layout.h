// Where the launcher's process lies in the emulated PC's memory: the PSP
// that DOS builds, the program image behind it with PlayerData at the place
// the DOS image gives it, and the entry of its interrupt-8 stub.
#pragma once

#include <cstdint>

#include "launcher/layout.h"
#include "platform/platform.h"

namespace host {

constexpr uint16_t pspSegmentValue = 0x1000;
using ::playerDataOffset;  // in the PSP's segment, as on DOS
using ::conventionalTopSegment;
// DOS's memory, as DOS 5 with upper memory linked, and DOSBox, arrange it:
// the last paragraph below the display's memory holds the arena header that
// leads into upper memory, so a program's block ends at 0x9FFF at most.
constexpr uint16_t memoryTopSegment = 0x9FFF;
constexpr FarAddress tickEntryVector = {0x0104, pspSegmentValue};

}  // namespace host
