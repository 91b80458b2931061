// Running "main.pcx" as a host program for the launcher's load-and-execute.
#pragma once

#include "platform/platform.h"

namespace host {

// Runs ./`name` with the launcher's own arguments and environment and waits
// for it, ignoring SIGINT and SIGQUIT meanwhile as system() does. Whatever
// happens to the child is not reported.
void runChild(const char* name, const ExecParams& params);

}  // namespace host
