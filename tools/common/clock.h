// Times as the tools show them to a person: minutes and seconds, m:ss.
// Every tool writes a time through this one routine, so a song's length
// reads the same in muzak-render's --info and on muzak-play's status line.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

namespace tools {

// m:ss with the minutes unbounded. The seconds are truncated, as a clock
// shows them: a time is shown only once it has passed, so the time played
// reaches a song's length exactly when the song ends.
inline std::string minutesAndSeconds(double seconds) {
    long whole = seconds > 0 ? long(std::floor(seconds)) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

}  // namespace tools
