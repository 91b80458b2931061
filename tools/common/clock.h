// Times as the tools show them to a person: minutes and seconds, m:ss.
// Every tool writes a time through these routines, so a song's length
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

// m:ss.t, the tenths cut off likewise: where the music ends, which may fall
// between two seconds.
inline std::string minutesSecondsAndTenths(double seconds) {
    long tenths = seconds > 0 ? long(seconds * 10) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld.%ld", tenths / 600, tenths / 10 % 60, tenths % 10);
    return text;
}

}  // namespace tools
