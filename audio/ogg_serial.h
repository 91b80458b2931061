// Ogg streams carry a serial number that libsndfile picks at random; giving
// every page one fixed serial on its way to the file makes the same sound
// the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/output_file.h"

namespace audio {

// Takes the stream's bytes as the encoder writes them and passes each page
// on once it is whole, with the serial number and the page checksum
// rewritten. One logical stream.
class OggSerialStream {
public:
    OggSerialStream(uint32_t serial, OutputFile& out) : serial_(serial), out_(out) {}
    bool write(const uint8_t* bytes, std::size_t count);
    // False when the stream is not Ogg pages or stops inside a page.
    bool finish() const { return !broken_ && pending_.empty(); }

private:
    uint32_t serial_;
    OutputFile& out_;
    std::vector<uint8_t> pending_;  // the start of a page not yet whole
    bool broken_ = false;
};

}  // namespace audio
