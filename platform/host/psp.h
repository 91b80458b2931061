// The program segment prefix that DOS builds for the launcher from its
// command line: int 20h at its start, the top of its memory, the two default
// file control blocks and the command tail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// The 256-byte PSP at `psp` for a program started with `arguments`.
void buildPsp(uint8_t* psp, const std::vector<std::string>& arguments);

// An unopened file control block parsed from `argument` as DOS parses the
// first two words of a command line: drive, 8-character name, 3-character
// extension, upper case, blank padded, '*' widened to '?'.
void fillFcb(uint8_t* fcb, const std::string& argument);

// The command tail at PSP:0x80: a length byte, the arguments each after a
// blank, a carriage return; at most 126 characters.
void fillCommandTail(uint8_t* tail, const std::vector<std::string>& arguments);

}  // namespace host
