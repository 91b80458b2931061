// The signals that would end a program that writes files, by their default
// action: each only asks the work to stop; the program then ends at a point
// of its choosing and removes what it had begun to write.
#pragma once

namespace audio {

// From now on every signal whose default action ends the process (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM,
// SIGPROF, SIGIO, SIGPWR, SIGSTKFLT and the real-time ones) sets the request
// instead, but for one other than SIGINT and SIGTERM that the program was
// started with ignored (nohup), which stays so, and SIGPIPE and SIGXFSZ,
// which the program takes as write errors. Blocking calls return early (EINTR) so that it is seen at once.
// A fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS, SIGABRT) keeps
// its default, and so do 32 and 33, which the C library keeps for itself.
void catchStopSignals();
bool stopRequested();
// The signal that asked, 0 for none.
int stopSignal();

}  // namespace audio
