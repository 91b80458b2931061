// A child program for the launcher's tests. It writes what it received to
// the file named by RECORD_FILE: its pid, its arguments (as hex, one per
// line), its environment, the files it inherited open (listed before it
// opens any of its own) and the signals it got ignored and blocked (as /proc
// shows their masks). The file appears whole, under its name only once it is
// complete. CHILD_SLEEP_MS makes it wait; CHILD_EXIT sets its exit code;
// CHILD_SIGNAL makes it kill itself. CHILD_COUNT_SIGNALS (numbers, comma
// separated) makes it take those signals and log each one to
// RECORD_FILE.signals as "signal sender value", with its sleep going on.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static void writeHex(FILE* f, const char* label, const char* s) {
    std::fprintf(f, "%s ", label);
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p)
        std::fprintf(f, "%02x", *p);
    std::fprintf(f, "\n");
}

// "number target" for each open descriptor but the listing's own.
static std::vector<std::string> openDescriptors() {
    std::vector<std::string> found;
    DIR* d = opendir("/proc/self/fd");
    if (!d) return found;
    while (dirent* entry = readdir(d)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == dirfd(d)) continue;
        char link[4096];
        std::string fdPath = std::string("/proc/self/fd/") + entry->d_name;
        ssize_t n = readlink(fdPath.c_str(), link, sizeof link - 1);
        if (n > 0) found.push_back(std::string(entry->d_name) + " " + std::string(link, std::size_t(n)));
    }
    closedir(d);
    return found;
}

static int signalLog = -1;

static void appendNumber(char*& p, long long value) {
    char digits[24];
    int n = 0;
    bool negative = value < 0;
    unsigned long long v = negative ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do digits[n++] = char('0' + v % 10); while ((v /= 10) != 0);
    if (negative) *p++ = '-';
    while (n > 0) *p++ = digits[--n];
}

// Only async-signal-safe calls: one write per line.
static void logSignal(int signal, siginfo_t* info, void*) {
    char line[80];
    char* p = line;
    appendNumber(p, signal);
    *p++ = ' ';
    appendNumber(p, info->si_pid);
    *p++ = ' ';
    appendNumber(p, info->si_code == SI_QUEUE ? info->si_value.sival_int : 0);
    *p++ = '\n';
    ssize_t ignored = write(signalLog, line, std::size_t(p - line));
    (void)ignored;
}

static void countSignals(const char* list, const std::string& path) {
    signalLog = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    struct sigaction take {};
    take.sa_sigaction = logSignal;
    take.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&take.sa_mask);
    for (const char* p = list; *p;) {
        char* end;
        long signal = std::strtol(p, &end, 10);
        if (end == p) break;
        sigaction(int(signal), &take, nullptr);
        p = *end == ',' ? end + 1 : end;
    }
}

// Sleeps to a deadline, whatever signal handlers run meanwhile. (nanosleep,
// which ThreadSanitizer's runtime knows as a blocking call, so a handler
// runs while it waits.)
static void sleepMilliseconds(long ms) {
    auto now = [] {
        timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        return (long long)t.tv_sec * 1000000000 + t.tv_nsec;
    };
    long long until = now() + (long long)ms * 1000000;
    for (long long left; (left = until - now()) > 0;) {
        timespec wait{time_t(left / 1000000000), long(left % 1000000000)};
        nanosleep(&wait, nullptr);
    }
}

int main(int argc, char** argv) {
    std::vector<std::string> inherited = openDescriptors();
    const char* path = std::getenv("RECORD_FILE");
    if (path) {
        if (const char* list = std::getenv("CHILD_COUNT_SIGNALS")) countSignals(list, std::string(path) + ".signals");
        std::string partial = std::string(path) + ".part";
        FILE* f = std::fopen(partial.c_str(), "w");
        if (!f) return 99;
        std::fprintf(f, "pid %d\n", int(getpid()));
        std::fprintf(f, "argc %d\n", argc - 1);
        for (int i = 1; i < argc; ++i) writeHex(f, "arg", argv[i]);
        for (char** e = environ; *e; ++e) writeHex(f, "env", *e);
        for (const auto& entry : inherited) std::fprintf(f, "fd %s\n", entry.c_str());
        if (FILE* status = std::fopen("/proc/self/status", "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, status)) {
                if (std::strncmp(line, "SigIgn:", 7) == 0) std::fprintf(f, "ignored %s", line + 7);
                if (std::strncmp(line, "SigBlk:", 7) == 0) std::fprintf(f, "blocked %s", line + 7);
            }
            std::fclose(status);
        }
        std::fclose(f);
        std::rename(partial.c_str(), path);
    }
    if (const char* ms = std::getenv("CHILD_SLEEP_MS")) sleepMilliseconds(std::atol(ms));
    if (const char* sig = std::getenv("CHILD_SIGNAL")) raise(std::atoi(sig));
    if (const char* code = std::getenv("CHILD_EXIT")) return std::atoi(code);
    return 0;
}
