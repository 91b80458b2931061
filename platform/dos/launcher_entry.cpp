// MUZAK.COM: the launcher is the program.
#include "launcher/launcher.h"
#include "platform/dos/start.h"

extern "C" void programMain() { launcherMain(); }
