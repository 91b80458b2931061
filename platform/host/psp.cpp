/*
 * Fills the PSP fields listed in buildPsp and leaves its other bytes as they were. The first two
 * arguments are each parsed into a file control block, and all of them are joined into the command
 * tail.
 */
#include "platform/host/psp.h"

#include <cctype>
#include <cstring>

#include "launcher/layout.h"
#include "platform/host/process_layout.h"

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
        // Characters beyond the width are still consumed, so that the caller finds the '.' after a
        // long name.
        if (n < width) field[n++] = uint8_t(std::toupper(static_cast<unsigned char>(c)));
    }
}

}  // namespace

void fillFcb(uint8_t* fcb, const std::string& argument) {
    std::memset(fcb, 0, 12);
    // These blanks are the padding: copyField writes only the characters it finds.
    std::memset(fcb + 1, ' ', 11);
    std::size_t i = 0;
    while (i < argument.size() && isSeparator(argument[i])) ++i;
    if (i + 1 < argument.size() && argument[i + 1] == ':' &&
        std::isalpha(static_cast<unsigned char>(argument[i]))) {
        // "C:" gives 3; without a drive letter the byte stays 0.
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
    // With the length byte and the carriage return, 126 characters fill exactly the 128 bytes from
    // 0x80 to the PSP's end.
    if (text.size() > 126) text.resize(126);
    tail[0] = uint8_t(text.size());
    std::memcpy(tail + 1, text.data(), text.size());
    tail[1 + text.size()] = '\r';
}

void buildPsp(uint8_t* psp, const std::vector<std::string>& arguments) {
    psp[0] = 0xCD;  // int 20h
    psp[1] = 0x20;
    psp[2] = uint8_t(memoryTopSegment);  // the paragraph after the memory DOS gives
    psp[3] = uint8_t(memoryTopSegment >> 8);
    fillFcb(psp + pspFirstFcb, arguments.size() > 0 ? arguments[0] : std::string());
    fillFcb(psp + pspSecondFcb, arguments.size() > 1 ? arguments[1] : std::string());
    fillCommandTail(psp + pspCommandTail, arguments);
}

}  // namespace host
