#include "audio/ogg_serial.h"

#include <cstring>

namespace audio {

namespace {

constexpr std::size_t serialAt = 14;  // in a page's header: "OggS", version, flags, granule position

}  // namespace

OggSerialStream::OggSerialStream(uint32_t serial, OutputFile& out) : serial_(serial), out_(out) {
    ogg_sync_init(&pages_);
}

OggSerialStream::~OggSerialStream() { ogg_sync_clear(&pages_); }

bool OggSerialStream::write(const uint8_t* bytes, std::size_t count) {
    if (broken_) return false;
    char* to = ogg_sync_buffer(&pages_, long(count));
    if (!to) return broken_ = true, false;
    std::memcpy(to, bytes, count);
    ogg_sync_wrote(&pages_, long(count));
    ogg_page page;
    for (int got; (got = ogg_sync_pageout(&pages_, &page)) != 0;) {
        // Bytes that are not a page (or a page whose checksum is wrong)
        // before the next one: the encoder's stream is broken.
        if (got < 0) return broken_ = true, false;
        for (int i = 0; i < 4; ++i) page.header[serialAt + std::size_t(i)] = uint8_t(serial_ >> (8 * i));
        ogg_page_checksum_set(&page);
        if (!out_.write(page.header, std::size_t(page.header_len)) ||
            !out_.write(page.body, std::size_t(page.body_len)))
            return false;
    }
    return true;
}

}  // namespace audio
