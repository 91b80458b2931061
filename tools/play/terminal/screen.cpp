#include "tools/play/terminal/screen.h"

#include <unistd.h>

#include <algorithm>

#include "tools/play/terminal/keyboard.h"

namespace play {

Screen::Screen(int fd, bool on) : fd_(fd), on_(on) {
    if (!on_) return;
    codes_ = terminalCodes(fd);
    block_ = !codes_.clearBelow.empty() && !codes_.upFormat.empty();
    measure();
}

void Screen::measure() {
    TerminalSize size = terminalSize(fd_);
    columns_ = size.columns;
    rows_ = size.rows;
}

std::string Screen::fitted(std::string line) const {
    if (columns_ > 1 && line.size() > std::size_t(columns_ - 1)) line.resize(std::size_t(columns_ - 1));
    return line;
}

// From the block's first line to the end of the screen, or the status line
// alone: left blank, the cursor at the start.
std::string Screen::erase() const {
    if (block_) return codes_.lineStart + codes_.clearBelow;
    if (!codes_.clearLine.empty()) return codes_.lineStart + codes_.clearLine;
    return codes_.lineStart + std::string(widest_, ' ') + codes_.lineStart;
}

void Screen::write(const std::string& text) const {
    for (std::size_t done = 0; done < text.size();) {
        ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a terminal gone: nothing to show it on
        done += std::size_t(n);
    }
}

// `text` in the block's place: its first line written over the block's
// first, and from its end the rest of the screen cleared. The block may
// stand at the top of the screen (a narrower window pushes the lines above
// it off), and there tmux takes a clear from the top-left corner for a
// clear screen, which by default it first copies into its history: a copy
// of the block at every draw. Cleared from the end of a line, the screen
// loses the same lines and nothing goes into the history.
std::string Screen::over(const std::string& text) const {
    const std::size_t firstEnd = std::min(text.find('\n'), text.size());
    if (!block_ || firstEnd == 0) return erase() + text;
    return codes_.lineStart + text.substr(0, firstEnd) + codes_.clearBelow + text.substr(firstEnd);
}

void Screen::print(const std::string& text) {
    if (!on_) return write(text);
    write(shown_.empty() ? text : over(text));
    widest_ = 0;
    if (!shown_.empty()) draw(std::vector<std::string>(shown_));
}

void Screen::draw(const std::vector<std::string>& lines) {
    if (!on_ || lines.empty()) return;
    std::vector<std::string> block;
    if (block_) {
        // Room for the block and the line above it; the status line stays.
        const std::size_t room = rows_ > 2 ? std::size_t(rows_ - 1) : lines.size();
        for (std::size_t i = lines.size() > room ? lines.size() - room : 0; i < lines.size(); ++i)
            block.push_back(fitted(lines[i]));
    } else {
        block.push_back(fitted(lines.back()));
    }
    std::string text;
    for (std::size_t i = 0; i < block.size(); ++i) text += (i ? "\n" : "") + block[i];
    std::string out = over(text) + codes_.lineStart + codes_.up(int(block.size()) - 1);
    write(out);
    widest_ = std::max(widest_, block.back().size());
    shown_ = std::move(block);
}

void Screen::clear() {
    if (!on_ || shown_.empty()) return;
    write(erase());
    widest_ = 0;
}

void Screen::finish() {
    if (!on_ || shown_.empty()) return;
    write(over(shown_.back() + "\n"));
    shown_.clear();
    widest_ = 0;
}

}  // namespace play
