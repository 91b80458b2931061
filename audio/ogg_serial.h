// Ogg streams carry a serial number that libsndfile picks at random; giving
// every page one fixed serial on its way to the file makes the same sound
// the same bytes. libogg finds the pages in what the encoder writes and
// sets their checksums again.
#pragma once

#include <ogg/ogg.h>

#include <cstddef>
#include <cstdint>

#include "audio/output_file.h"

namespace audio {

// Takes the stream's bytes as the encoder writes them and passes each page
// on once it is whole, with the serial number and the page checksum
// rewritten. One logical stream.
class OggSerialStream {
public:
    OggSerialStream(uint32_t serial, OutputFile& out);
    OggSerialStream(const OggSerialStream&) = delete;
    OggSerialStream& operator=(const OggSerialStream&) = delete;
    ~OggSerialStream();
    bool write(const uint8_t* bytes, std::size_t count);
    // False when the stream is not Ogg pages or stops inside a page.
    bool finish() const { return !broken_ && pages_.fill == pages_.returned; }

private:
    uint32_t serial_;
    OutputFile& out_;
    ogg_sync_state pages_;
    bool broken_ = false;
};

}  // namespace audio
