// The control sequences of the terminal on standard error that the
// player's lines need, asked of the terminfo database for $TERM (through
// ncurses' low-level calls, without a full-screen library): to the start of
// the line, clear to its end, clear to the end of the screen, lines up.
// Where $TERM is unset or unknown to the database, those of an ANSI
// terminal, as nearly every terminal in use takes them.
#pragma once

#include <string>

namespace play {

struct TerminalCodes {
    std::string lineStart;    // cr
    std::string clearLine;    // el: empty where the terminal has none
    std::string clearBelow;   // ed: empty where the terminal has none
    std::string upFormat;     // cuu, with its parameter; empty where the terminal has none
    bool fromDatabase = false;  // padding in them is the database's, to be expanded

    // Lines up (0: none).
    std::string up(int lines) const;
};

// For the terminal at `fd`, once: the database is read a single time.
TerminalCodes terminalCodes(int fd);

}  // namespace play
