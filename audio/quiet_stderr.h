// Keeps the sound libraries' own messages off the launcher's output: SDL's
// log, alsa-lib's error handler, and whatever is written to stderr while a
// QuietStderr lives (the process's fd 2 points at /dev/null meanwhile and is
// put back afterwards, before any child can inherit it).
#pragma once

namespace audio {

// SDL's log and alsa-lib's error messages go nowhere from now on.
void silenceSoundLibraries();

class QuietStderr {
public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

}  // namespace audio
