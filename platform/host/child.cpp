#include "platform/host/child.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/host/machine.h"

extern char** environ;

namespace host {

namespace {

bool isSeparator(char c) { return std::strchr(" \t;,=+", c) != nullptr; }

bool isNameEnd(char c) {
    return c == '\0' || std::strchr(" \t;,=+.:\"/\\[]<>|", c) != nullptr;
}

// Copies name characters of `s` from `i` into `field` of `width`, padding
// with blanks and widening '*' to '?'.
void copyField(const std::string& s, std::size_t& i, uint8_t* field, int width) {
    int n = 0;
    while (i < s.size() && !isNameEnd(s[i])) {
        char c = s[i++];
        if (c == '*') {
            while (n < width) field[n++] = '?';
            continue;
        }
        if (n < width) field[n++] = uint8_t(std::toupper(static_cast<unsigned char>(c)));
    }
}

}  // namespace

void fillFcb(uint8_t* fcb, const std::string& argument) {
    std::memset(fcb, 0, 12);
    std::memset(fcb + 1, ' ', 11);
    std::size_t i = 0;
    while (i < argument.size() && isSeparator(argument[i])) ++i;
    if (i + 1 < argument.size() && argument[i + 1] == ':' &&
        std::isalpha(static_cast<unsigned char>(argument[i]))) {
        fcb[0] = uint8_t(std::toupper(static_cast<unsigned char>(argument[i])) - 'A' + 1);
        i += 2;
    }
    copyField(argument, i, fcb + 1, 8);
    if (i < argument.size() && argument[i] == '.') {
        ++i;
        copyField(argument, i, fcb + 9, 3);
    }
}

void fillCommandTail(uint8_t* tail, const std::vector<std::string>& arguments) {
    std::string text;
    for (const auto& a : arguments) text += " " + a;
    if (text.size() > 126) text.resize(126);
    tail[0] = uint8_t(text.size());
    std::memcpy(tail + 1, text.data(), text.size());
    tail[1 + text.size()] = '\r';
}

void runChild(const char* name, const ExecParams&) {
    std::string path = std::string("./") + name;
    std::vector<char*> argv;
    argv.push_back(path.data());
    std::vector<std::string> arguments = Machine::instance().arguments();
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);

    struct sigaction ignore {}, oldInt{}, oldQuit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, empty;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &empty);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid;
    if (posix_spawn(&pid, path.c_str(), nullptr, &attributes, argv.data(), environ) == 0) {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    posix_spawnattr_destroy(&attributes);
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
}

}  // namespace host
