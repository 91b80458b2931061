// The module file of a render, held in host memory.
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

}  // namespace render
