// The names of the files --stems writes, in one place.
#pragma once

#include <string>
#include <string_view>

namespace tools {

// A stem's file name without its extension: the channel (from 1) and the
// instrument it plays first, by their numbers, and the instrument's name
// where it has one, "05-i03-bassdrum". Many channels play one instrument,
// and authors write their message across the names, so the numbers tell
// the stems apart and the name only helps.
std::string stemName(int channel, int instrument, std::string_view name);

// A name as a part of a file name: runs of anything but letters, digits,
// '-', '_' and '.' as one '_', no dot, '_' or '-' at either end, at most 40
// characters.
std::string fileNamePart(std::string_view name);

}  // namespace tools
