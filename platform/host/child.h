// The launcher's process on the host: its PSP's command line, and running
// "main.pcx" as a host program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace host {

// An unopened file control block parsed from `argument` as DOS parses the
// first two words of a command line: drive, 8-character name, 3-character
// extension, upper case, blank padded, '*' widened to '?'.
void fillFcb(uint8_t* fcb, const std::string& argument);

// The command tail at PSP:0x80: a length byte, the arguments each after a
// blank, a carriage return; at most 126 characters.
void fillCommandTail(uint8_t* tail, const std::vector<std::string>& arguments);

// Runs ./`name` with the launcher's own arguments and environment and waits
// for it, ignoring SIGINT and SIGQUIT meanwhile as system() does. Whatever
// happens to the child is not reported.
void runChild(const char* name, const ExecParams& params);

}  // namespace host
