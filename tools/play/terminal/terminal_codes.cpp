#include "tools/play/terminal/terminal_codes.h"

#include <curses.h>
#include <term.h>

#include <cstdlib>

namespace play {

namespace {

// A capability's string, empty where the terminal lacks it. tigetstr
// answers (char*)-1 for a name that is not a string capability.
std::string capability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return value;
}

// A capability as the terminal is to get it, its padding (a delay written
// as $<ms>) turned into what tputs sends for it.
std::string* expanding = nullptr;
int collect(int c) {
    expanding->push_back(char(c));
    return c;
}
std::string expanded(const std::string& text) {
    std::string out;
    if (text.empty()) return out;
    expanding = &out;
    tputs(text.c_str(), 1, collect);
    expanding = nullptr;
    return out;
}

}  // namespace

std::string TerminalCodes::up(int count) const {
    if (count <= 0 || upFormat.empty()) return {};
    const char* text = tiparm(upFormat.c_str(), count);
    if (text == nullptr) return {};
    return fromDatabase ? expanded(text) : text;
}

TerminalCodes terminalCodes(int fd) {
    // The ANSI sequences (ECMA-48) stand where the database cannot answer.
    TerminalCodes ansi{"\r", "\033[K", "\033[J", "\033[%p1%dA"};
    const char* term = std::getenv("TERM");
    int status = 0;
    if (term == nullptr || *term == 0 || setupterm(nullptr, fd, &status) != OK) return ansi;
    TerminalCodes codes;
    codes.lineStart = expanded(capability("cr"));
    codes.clearLine = expanded(capability("el"));
    codes.clearBelow = expanded(capability("ed"));
    codes.upFormat = capability("cuu");
    codes.fromDatabase = true;
    if (codes.lineStart.empty()) codes.lineStart = ansi.lineStart;
    return codes;
}

}  // namespace play
