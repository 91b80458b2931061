// Ogg streams carry a serial number that libsndfile picks at random; giving
// every page of a file one fixed serial makes the same sound the same bytes.
#pragma once

#include <cstdint>
#include <string>

namespace audio {

// Rewrites the serial number of every page of the Ogg file at `path` (one
// logical stream) and the pages' checksums. False when the file is not Ogg
// or cannot be rewritten.
bool setOggSerial(const std::string& path, uint32_t serial);

}  // namespace audio
