// Ctrl-C, SIGTERM and SIGHUP for a program that writes a file: the signal
// only asks the work to stop; the program then ends at a point of its
// choosing and removes what it had begun to write.
#pragma once

namespace audio {

// SIGINT, SIGTERM and SIGHUP (where not ignored) from now on set the
// request instead of ending the process. Blocking calls return early (EINTR) so that it is seen at once.
void catchStopSignals();
bool stopRequested();
// The signal that asked, 0 for none.
int stopSignal();

}  // namespace audio
