// The player's lines on the terminal (standard error): lines that stay (a
// file's heading, its facts, a word about a file that cannot be played),
// and below them a block drawn again in place (the panels asked for, the
// status line last).
//
// The cursor rests at the start of the block's first line, and each draw
// writes that line again and clears from its end to the end of the screen:
// when the window narrows and the terminal wraps the old lines again, what
// they became lies below and goes with them. A terminal that cannot clear
// below or move up shows the status line alone, drawn over itself.
#pragma once

#include <string>
#include <vector>

#include "tools/play/terminal/terminal_codes.h"

namespace play {

class Screen {
public:
    // Drawing on `fd` when `on`; otherwise only lines that stay are written,
    // as plain lines.
    Screen(int fd, bool on);
    bool on() const { return on_; }
    // Whether more than the status line can be drawn.
    bool drawsPanels() const { return on_ && block_; }
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    // The window's size again, after it changed.
    void measure();

    // `text` (whole lines) above the block, which is drawn again below it.
    void print(const std::string& text);
    // The block: each line cut to the width, the status line last.
    void draw(const std::vector<std::string>& lines);
    // The block off the screen (before the process stops); the next draw
    // brings it back.
    void clear();
    // The status line alone left standing, the cursor on the line below.
    void finish();

private:
    std::string fitted(std::string line) const;
    std::string erase() const;
    std::string over(const std::string& text) const;
    void write(const std::string& text) const;

    int fd_;
    bool on_;
    TerminalCodes codes_;
    bool block_ = false;   // the terminal clears below and moves up
    int columns_ = 0, rows_ = 0;
    std::vector<std::string> shown_;  // the block as last drawn
    std::size_t widest_ = 0;          // where the status line is drawn over itself
};

}  // namespace play
