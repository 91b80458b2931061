// A child program for the launcher's tests. It writes what it received to
// the file named by RECORD_FILE: its arguments (as hex, one per line), its
// environment, and the files it inherited open. CHILD_SLEEP_MS makes it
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
        FILE* f = std::fopen(path, "w");
        if (!f) return 99;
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
        std::fclose(f);
    }
    if (const char* ms = std::getenv("CHILD_SLEEP_MS")) usleep(useconds_t(std::atoi(ms)) * 1000);
    if (const char* sig = std::getenv("CHILD_SIGNAL")) raise(std::atoi(sig));
    if (const char* code = std::getenv("CHILD_EXIT")) return std::atoi(code);
    return 0;
}
