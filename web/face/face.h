// The C++ face of the page: the few calls JavaScript makes into the player,
// the card and the tools' analysis, named as the tools name things. Each
// WebAssembly instance (the page's own, the AudioWorklet's, a render
// worker's) holds one module; the system's data is global, so one song at a
// time plays in each.
//
// Text goes back as a pointer to UTF-8 that stays valid until the next call
// that returns text; numbers go back as they are.
#pragma once

#include <cstdint>
#include <string>

#include <emscripten/emscripten.h>

#include "tools/common/module_file.h"

namespace face {

// Hands `text` to JavaScript (see above).
const char* handBack(std::string text);

// The module of this instance, as the last good muzak_load() read it, and
// the name it came by.
const tools::ModuleFile& module();
const std::string& moduleName();

}  // namespace face

// A call of the face, exported to JavaScript under its own name.
#define FACE_EXPORT extern "C" EMSCRIPTEN_KEEPALIVE
