#include "audio/quiet_stderr.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <SDL.h>

namespace audio {

namespace {

void noLog(void*, int, SDL_LogPriority, const char*) {}

// alsa-lib's handler type: (file, line, function, err, fmt, ...).
void noAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void silenceSoundLibraries() {
    SDL_LogSetOutputFunction(noLog, nullptr);
    // SDL loads alsa-lib itself; loading it first gives both the same copy,
    // whose handler then stays quiet. Without alsa-lib there is nothing to do.
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    if (void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_GLOBAL)) {
        if (auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler")))
            set(noAlsaMessage);
    }
}

QuietStderr::QuietStderr() {
    std::fflush(stderr);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    saved_ = fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (saved_ >= 0) dup2(null, 2);
    close(null);
}

QuietStderr::~QuietStderr() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
}

}  // namespace audio
