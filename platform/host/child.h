// Running "main.pcx" as a host program for the launcher's load-and-execute.
#pragma once

#include "platform/platform.h"

namespace host {

// Runs ./`name` with the launcher's own arguments, environment and standard
// descriptors (no other file) and waits for it, ignoring SIGINT, SIGQUIT and
// SIGPIPE meanwhile; with the signal relay started, the other signals that
// would end the launcher go to the child meanwhile. The child starts with
// every signal at its default action and the launcher's start mask, but for
// the signals the launcher was started with ignored, and is tied to the
// launcher: should the launcher end first (SIGKILL, or 32 or 33, which the
// relay cannot take), the child is killed with it. The launcher goes on
// whatever happened; only diagnostics, when asked for, say why the child
// could not run or how it ended, if not with status 0.
void runChild(const char* name, const ExecParams& params);

}  // namespace host
