// The signals that end a process by default and that the terminal's job
// control does not use (all but SIGINT, SIGQUIT and SIGPIPE, and SIGKILL and
// SIGSTOP, which nothing can take), taken by a thread of their own. While the
// child runs, each one that reaches the launcher is passed on to the child,
// so that the launcher stands aside as if the child had been started
// directly; when the child ends, the launcher goes on as after any end of the
// child: it fades out, restores and exits 0. Before the child starts and
// after it has ended, they end the launcher at once by their default action.
// (SIGINT and SIGQUIT come from the terminal to the whole group and SIGPIPE
// from the launcher's own writes; see child.cpp.)
//
// Signals 32 and 33 are the C library's own: none of its calls blocks or
// takes them, so the relay cannot; the child is tied to the launcher's end
// instead (child.h), which also covers SIGKILL.
//
// The signals are blocked in every thread and read from a signal descriptor
// in one, so no sound library's handler can take them. A fault of the
// launcher's own (a bad address, an illegal instruction) is not blocked by
// that: the kernel delivers it by its default action all the same; only the
// ones another process sends are relayed. A signal is counted as reaching the
// launcher while the child runs if it was sent after the spawn began and
// before the child's end was noticed, however late the relay handles it.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>

#include <functional>

namespace host {

// Call first in main, before any other thread starts: threads inherit the
// blocked signals. A signal that the launcher was started with ignored (as
// nohup does with SIGHUP) or blocked stays so, also in the child.
void startSignalRelay();

// The signals, 1 to 64, that the launcher was started with blocked and
// with ignored, bit n - 1 for signal n, as the kernel keeps them: 32 and 33
// among them, which the C library's calls leave out.
uint64_t signalsBlockedAtStart();
uint64_t signalsIgnoredAtStart();

// Runs `spawn`, which starts the child and gives its pid (or -1), under the
// relay's lock; from then on the child is the relay's target. Without a
// relay it only runs `spawn`.
pid_t spawnRelayedChild(const std::function<pid_t()>& spawn);

// The child has ended and is about to be reaped: once this returns, the
// signals end the launcher again. Call it before the reaping, so that no
// signal is passed to a process that has taken the child's pid.
void endRelayedChild();

}  // namespace host
