// The S3M loader: module tables into PlayerData, the pattern block into the
// launcher's buffer, the samples into card memory.
#pragma once

#include <stdint.h>

#include "player/player.h"

// After playerLoad, patternBlockStart and patternBlockEnd in PlayerData
// bound the loaded pattern block. A pattern stored outside it gets
// emptyPatternSegment: the row reader, which reads only inside the block,
// plays it as empty.
