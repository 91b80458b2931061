// Runs its arguments with every signal at its default action, 32 and 33
// too: as a shell starts a program. A program started through posix_spawn
// (as the tests start theirs) gets those two ignored, which the C library's
// calls can neither see nor change.
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

struct KernelAction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    uint64_t mask;
};

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: at_default PROGRAM [ARGUMENTS]\n");
        return 2;
    }
    for (int signal = 1; signal <= 64; ++signal) {
        if (signal == SIGKILL || signal == SIGSTOP) continue;
        KernelAction action{};
        action.handler = SIG_DFL;
        syscall(SYS_rt_sigaction, signal, &action, nullptr, sizeof action.mask);
    }
    execv(argv[1], argv + 1);
    std::perror(argv[1]);
    return 127;
}
