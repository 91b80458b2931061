// Lines about the launcher's run for whoever asked for them: one line on
// standard error for each thing that went otherwise than planned (no module,
// no sound device, a child that could not run or did not end well). Off
// unless enabled; the launcher is silent by default and the system code
// never prints.
#pragma once

#include <string>

namespace host {

// MUZAK_VERBOSE asks for them: set, non-empty and not "0".
bool diagnosticsRequested(const char* variable);
void enableDiagnostics(bool on);
bool diagnosticsEnabled();

// "muzak: " + line, in one write so that lines from two threads or from the
// child do not mix. Nothing when disabled; a line that cannot be written
// (standard error a pipe nobody reads, a full disk) is dropped silently.
void diagnose(const std::string& line);

// What the wait status of a child says, as "exited with status 3" or
// "was killed by signal 15 (Terminated)".
std::string describeWaitStatus(int status);

}  // namespace host
