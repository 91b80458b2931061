// The child program on a page: there are no processes in a browser, and the
// page never runs the launcher's load-and-execute (it plays a module as
// muzak-render does), so DOS's run of main.pcx has nothing to start.
#include "platform/host/child.h"

namespace host {

void runChild(const char*, const ExecParams&) {}

}  // namespace host
