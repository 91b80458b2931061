// The module file of a render, held in host memory, and the reader routine
// that playerLoad calls: it copies from it into the emulated PC's
// conventional memory as DOS's read would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace render {

// Reads the whole file; false and a reason when it cannot.
bool loadModuleFile(const std::string& path, std::string* error);
const std::vector<uint8_t>& moduleBytes();

// The S3M header's title (up to its first NUL) and whether the file carries
// the format's signature.
std::string moduleTitle();
bool looksLikeS3m();

// The ModuleReader handed to playerLoad. Reads past the end of the file
// deliver what is there and leave the rest of the destination as it was.
void moduleReader(uint32_t position, uint16_t count, uint16_t segment, uint16_t offset);

}  // namespace render
