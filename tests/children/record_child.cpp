// A child program for the launcher's tests. It writes what it received to
// the file named by RECORD_FILE: its pid, its arguments (as hex, one per
// line), its environment, the files it inherited open and the signals it
// got ignored and blocked (as /proc shows their masks). The file appears
// whole, under its name only once it is complete. CHILD_SLEEP_MS makes it
// wait; CHILD_EXIT sets its exit code; CHILD_SIGNAL makes it kill itself.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static void writeHex(FILE* f, const char* label, const char* s) {
    std::fprintf(f, "%s ", label);
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p)
        std::fprintf(f, "%02x", *p);
    std::fprintf(f, "\n");
}

int main(int argc, char** argv) {
    const char* path = std::getenv("RECORD_FILE");
    if (path) {
        std::string partial = std::string(path) + ".part";
        FILE* f = std::fopen(partial.c_str(), "w");
        if (!f) return 99;
        std::fprintf(f, "pid %d\n", int(getpid()));
        std::fprintf(f, "argc %d\n", argc - 1);
        for (int i = 1; i < argc; ++i) writeHex(f, "arg", argv[i]);
        for (char** e = environ; *e; ++e) writeHex(f, "env", *e);
        if (DIR* d = opendir("/proc/self/fd")) {
            while (dirent* entry = readdir(d)) {
                char link[4096];
                std::string fdPath = std::string("/proc/self/fd/") + entry->d_name;
                ssize_t n = readlink(fdPath.c_str(), link, sizeof link - 1);
                if (n > 0) {
                    link[n] = 0;
                    std::fprintf(f, "fd %s %s\n", entry->d_name, link);
                }
            }
            closedir(d);
        }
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
    if (const char* ms = std::getenv("CHILD_SLEEP_MS")) usleep(useconds_t(std::atoi(ms)) * 1000);
    if (const char* sig = std::getenv("CHILD_SIGNAL")) raise(std::atoi(sig));
    if (const char* code = std::getenv("CHILD_EXIT")) return std::atoi(code);
    return 0;
}
