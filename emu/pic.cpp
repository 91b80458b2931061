#include "emu/pic.h"

namespace emu {

void Pic::reset() { *this = Pic{}; }

}  // namespace emu
