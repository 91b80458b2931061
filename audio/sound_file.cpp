/*
 * Writes stereo float frames as WAV, FLAC or Ogg Vorbis along two routes that both end in out_.
 * WAV headers and points are formed here and go to out_ directly; the other formats pass through
 * libsndfile, whose virtual I/O callbacks lead back to out_, for Ogg by way of serial_. The calls
 * run open(), write() as often as needed, then close() or discard(). The first failure stays in
 * error_, makes later writes return false and turns close() into a discard, so only a file without
 * errors is committed.
 */
#include "audio/sound_file.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace audio {

namespace {

constexpr int channels = 2;
constexpr uint32_t fixedOggSerial = 0x6B7A756D;  // "muzk"

bool isWav(int format) { return (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV; }

}  // namespace

// Ogg Vorbis ignores the depth. A depth that the container cannot carry is not refused here, only
// in takes(): 0 means an unknown extension and nothing else.
int SoundFileWriter::formatFor(const std::string& path, Depth depth) {
    const SoundFormat* f = formatOfPath(path);
    if (!f) return 0;
    const int points = depth == Depth::pcm24 ? SF_FORMAT_PCM_24 : depth == Depth::float32 ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16;
    switch (f->container) {
        case Container::wav: return SF_FORMAT_WAV | points;
        case Container::flac: return SF_FORMAT_FLAC | points;
        case Container::oggVorbis: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    }
    return 0;
}

bool SoundFileWriter::takes(const std::string& path, int rate, Depth depth, std::string* error) {
    const SoundFormat* f = formatOfPath(path);
    if (!f) {
        *error = "cannot tell the sound format of " + path + " (use " + extensionList() + ")";
        return false;
    }
    if (rate != 0 && !holdsRate(*f, rate)) {
        *error = std::string(f->name) + " cannot hold " + std::to_string(rate) + " Hz (" + f->rateRule + ")";
        return false;
    }
    // 16 bits is the default depth, so it passes even for Ogg Vorbis, which holds none. FLAC at
    // float32 gets the first message below, as it holds other depths; Ogg Vorbis at pcm24 gets the
    // second.
    if (depth != Depth::pcm16 && !holdsDepth(*f, depth)) {
        const bool any = std::find(f->holds.begin(), f->holds.end(), true) != f->holds.end();
        *error = std::string(f->name) + (any ? " cannot hold " + std::string(depthName(depth).words) + " samples"
                                             : " codes its samples itself: it takes no --bits");
        return false;
    }
    return true;
}

// A writer that goes out of scope while open commits its file if no write failed; call discard()
// first to abandon it.
SoundFileWriter::~SoundFileWriter() {
    if (open_) close();
}

// Keeps the first reason, since later failures tend to follow from it. Returns false so that
// callers can return its result.
bool SoundFileWriter::fail(const std::string& reason) {
    if (error_.empty()) error_ = reason;
    return false;
}

bool SoundFileWriter::open(const std::string& path, int rate, std::string* error, uint64_t framesExpected,
                           bool replace, Depth depth) {
    if (open_) close();
    error_.clear();
    format_ = formatFor(path, depth);
    depth_ = depth;
    bytesPerFrame_ = wavFrameBytes(depth);
    rate_ = rate;
    dataBytes_ = 0;
    streamPosition_ = 0;
    // formatFor() gives 0 only for an unknown extension, which takes() refuses too, so this
    // returns false with the reason filled in.
    if (format_ == 0) return takes(path, rate, depth, error);
    if (!out_.open(path, replace)) {
        *error = out_.error();
        return false;
    }
    open_ = true;
    if (isWav(format_)) {
        // Settled once, as the header's length depends on it. At 4 bytes a frame, 1,073,741,814
        // expected frames come to 4,294,967,256 bytes and stay RIFF; one frame more passes
        // wavDataLimit and gives RF64.
        wavSizes_ = !out_.seekable()                                  ? WavSizes::stream
                    : framesExpected * bytesPerFrame_ > wavDataLimit ? WavSizes::rf64
                                                                      : WavSizes::riff;
        if (!writeWavHeader(false)) {
            *error = error_;
            return false;
        }
        if (wavSizes_ != WavSizes::stream) out_.reserve(out_.position() + framesExpected * bytesPerFrame_);
        return true;
    }
    // Must exist before sf_open_virtual(), which may already write through the callbacks, and they
    // choose their route by serial_.
    if ((format_ & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG)
        serial_ = std::make_unique<OggSerialStream>(fixedOggSerial, out_);
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format_;
    static SF_VIRTUAL_IO io = {vioLength, vioSeek, vioRead, vioWrite, vioTell};
    file_ = sf_open_virtual(&io, SFM_WRITE, &info, this);
    if (!file_) {
        *error = out_.ok() ? "cannot write " + path + ": " + sf_strerror(nullptr) : out_.error();
        discard();
        return false;
    }
    // Saturate instead of wrapping; no chunk that carries the time of day,
    // so the same frames give the same bytes.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    return true;
}

bool SoundFileWriter::writeWavHeader(bool final) {
    const std::vector<uint8_t> h = wavHeader(wavSizes_, rate_, depth_, dataBytes_);
    // The final header has the same length as the first, so it overwrites just that and leaves the
    // points alone.
    if (final && !out_.seek(0)) return fail(out_.error());
    if (!out_.write(h.data(), h.size())) return fail(out_.error());
    return true;
}

bool SoundFileWriter::write(const float* frames, std::size_t count) {
    if (!open_ || !error_.empty()) return false;
    if (isWav(format_)) return writeWav(frames, count);
    sf_count_t written = 0;
    // 16-bit FLAC gets its points from wavPoints(), the same conversion as WAV; 24-bit FLAC and
    // Ogg Vorbis take clamped floats.
    if ((format_ & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16) {
        if (pcm_.size() < channels * count) pcm_.resize(channels * count);
        wavPoints(Depth::pcm16, frames, count, reinterpret_cast<char*>(pcm_.data()));
        written = sf_writef_short(file_, pcm_.data(), sf_count_t(count));
    } else {
        clamped_.resize(channels * count);
        for (std::size_t i = 0; i < channels * count; ++i) clamped_[i] = std::clamp(frames[i], -1.0f, 1.0f);
        written = sf_writef_float(file_, clamped_.data(), sf_count_t(count));
    }
    // Checked before the count, because a failed out_ also shows up as a short write and its own
    // reason says more.
    if (!out_.ok()) return fail(out_.error());
    if (written != sf_count_t(count)) return fail("cannot write " + out_.path() + ": " + sf_strerror(file_));
    return true;
}

// The points go straight into the file's gathered data.
bool SoundFileWriter::writeWav(const float* frames, std::size_t count) {
    // Only plain RIFF has this limit. The check comes before the write, so dataBytes_ never
    // exceeds what the 32-bit sizes can count.
    if (wavSizes_ == WavSizes::riff && dataBytes_ + count * bytesPerFrame_ > wavDataLimit)
        return fail("cannot write " + out_.path() + ": the sound has grown past the 4 GiB that a WAV file holds");
    if (!out_.writeInPlace(count * bytesPerFrame_, [&](char* to) { wavPoints(depth_, frames, count, to); }))
        return fail(out_.error());
    dataBytes_ += count * bytesPerFrame_;
    return true;
}

bool SoundFileWriter::close() {
    if (!open_) return error_.empty();
    open_ = false;
    if (isWav(format_)) {
        // A stream cannot seek back, so its header keeps the unknown sizes it was opened with.
        if (error_.empty() && wavSizes_ != WavSizes::stream) writeWavHeader(true);
    } else if (file_) {
        // Closing lets the encoder write its last bytes through the callbacks, so it comes before
        // serial_->finish() and before out_ is closed.
        int closed = sf_close(file_);
        file_ = nullptr;
        if (!out_.ok()) fail(out_.error());
        if (closed != 0) fail("cannot write " + out_.path() + ": " + sf_error_number(closed));
        if (serial_ && !serial_->finish()) fail("cannot write " + out_.path() + ": the Ogg stream is broken");
        serial_.reset();
    }
    if (!out_.close()) fail(out_.error());
    // Looks at every failure above, including that of out_.close(); a failed commit is still
    // reported through error_.
    if (!error_.empty())
        out_.discard();
    else if (!out_.commit())
        fail(out_.error());
    return error_.empty();
}

void SoundFileWriter::discard() {
    // sf_close() can still call back into this object, so serial_ and out_ have to outlive it.
    if (file_) {
        sf_close(file_);
        file_ = nullptr;
    }
    serial_.reset();
    open_ = false;
    out_.discard();
}

// libsndfile's virtual I/O: FLAC goes to the file as it comes (it seeks back
// at the end for its stream header), Ogg through the serial rewrite, which
// only ever appends.
sf_count_t SoundFileWriter::vioLength(void* self) {
    auto* w = static_cast<SoundFileWriter*>(self);
    // For Ogg, the encoder sees the count of bytes it has handed over, not the output's own
    // length.
    return sf_count_t(w->serial_ ? w->streamPosition_ : w->out_.length());
}

sf_count_t SoundFileWriter::vioSeek(sf_count_t offset, int whence, void* self) {
    auto* w = static_cast<SoundFileWriter*>(self);
    sf_count_t now = vioTell(self), end = vioLength(self);
    sf_count_t target = whence == SEEK_SET ? offset : whence == SEEK_CUR ? now + offset : end + offset;
    // Seeks that go nowhere succeed even for Ogg, where the position is also the length: an offset
    // of 0 from the current place or the end is fine, any real move gives -1.
    if (target == now) return now;
    if (w->serial_ || target < 0 || !w->out_.seek(uint64_t(target))) return -1;
    return target;
}

sf_count_t SoundFileWriter::vioRead(void*, sf_count_t, void*) { return 0; }

sf_count_t SoundFileWriter::vioWrite(const void* from, sf_count_t count, void* self) {
    auto* w = static_cast<SoundFileWriter*>(self);
    const auto* bytes = static_cast<const uint8_t*>(from);
    bool ok = w->serial_ ? w->serial_->write(bytes, std::size_t(count)) : w->out_.write(bytes, std::size_t(count));
    // A count of 0 tells libsndfile that the write failed; streamPosition_ then stays put.
    if (!ok) return 0;
    w->streamPosition_ += uint64_t(count);
    return count;
}

sf_count_t SoundFileWriter::vioTell(void* self) {
    auto* w = static_cast<SoundFileWriter*>(self);
    return sf_count_t(w->serial_ ? w->streamPosition_ : w->out_.position());
}

}  // namespace audio
