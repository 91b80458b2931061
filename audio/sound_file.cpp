#include "audio/sound_file.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>

#include <immintrin.h>

namespace audio {

namespace {

constexpr int channels = 2;
constexpr uint32_t fixedOggSerial = 0x6B7A756D;  // "muzk"
constexpr uint32_t unknownSize = 0xFFFFFFFF;
constexpr uint16_t wavIntegerPcm = 1, wavFloat = 3;

void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, uint16_t(v));
    put16(b, uint16_t(v >> 16));
}
void put64(std::vector<uint8_t>& b, uint64_t v) {
    put32(b, uint32_t(v));
    put32(b, uint32_t(v >> 32));
}
void tag(std::vector<uint8_t>& b, const char* fourCc) { b.insert(b.end(), fourCc, fourCc + 4); }

bool isWav(int format) { return (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV; }

}  // namespace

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
    if (depth != Depth::pcm16 && !holdsDepth(*f, depth)) {
        const bool any = std::find(f->holds.begin(), f->holds.end(), true) != f->holds.end();
        *error = std::string(f->name) + (any ? " cannot hold " + std::string(depthName(depth).words) + " samples"
                                             : " codes its samples itself: it takes no --bits");
        return false;
    }
    return true;
}

SoundFileWriter::~SoundFileWriter() {
    if (open_) close();
}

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
    bytesPerFrame_ = channels * depthName(depth).bytes;
    rate_ = rate;
    dataBytes_ = 0;
    streamPosition_ = 0;
    if (format_ == 0) return takes(path, rate, depth, error);
    if (!out_.open(path, replace)) {
        *error = out_.error();
        return false;
    }
    open_ = true;
    if (isWav(format_)) {
        wavHeader_ = !out_.seekable()                                  ? WavHeader::Stream
                     : framesExpected * bytesPerFrame_ > wavDataLimit ? WavHeader::Rf64
                                                                       : WavHeader::Riff;
        if (!writeWavHeader(false)) {
            *error = error_;
            return false;
        }
        if (wavHeader_ != WavHeader::Stream) out_.reserve(out_.position() + framesExpected * bytesPerFrame_);
        return true;
    }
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

// The canonical 44-byte header; RF64 puts the sizes in a ds64 chunk of 64-bit
// fields; a stream, whose end is not known when the header goes out, says
// "unknown" in both sizes.
bool SoundFileWriter::writeWavHeader(bool final) {
    std::vector<uint8_t> h;
    if (wavHeader_ == WavHeader::Rf64) {
        tag(h, "RF64");
        put32(h, unknownSize);
        tag(h, "WAVE");
        tag(h, "ds64");
        put32(h, 28);
        put64(h, 72 + dataBytes_);  // the RIFF size: the file less 8 bytes
        put64(h, dataBytes_);
        put64(h, dataBytes_ / bytesPerFrame_);
        put32(h, 0);  // no table of further sizes
    } else {
        tag(h, "RIFF");
        put32(h, wavHeader_ == WavHeader::Stream ? unknownSize : uint32_t(36 + dataBytes_));
        tag(h, "WAVE");
    }
    tag(h, "fmt ");
    put32(h, 16);
    put16(h, depth_ == Depth::float32 ? wavFloat : wavIntegerPcm);
    put16(h, channels);
    put32(h, uint32_t(rate_));
    put32(h, uint32_t(rate_) * bytesPerFrame_);
    put16(h, uint16_t(bytesPerFrame_));
    put16(h, uint16_t(8 * depthName(depth_).bytes));
    tag(h, "data");
    put32(h, wavHeader_ == WavHeader::Riff ? uint32_t(dataBytes_) : unknownSize);
    if (final && !out_.seek(0)) return fail(out_.error());
    if (!out_.write(h.data(), h.size())) return fail(out_.error());
    return true;
}

bool SoundFileWriter::write(const float* frames, std::size_t count) {
    if (!open_ || !error_.empty()) return false;
    if (isWav(format_)) return writeWav(frames, count);
    sf_count_t written = 0;
    if ((format_ & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16) {
        if (pcm_.size() < channels * count) pcm_.resize(channels * count);
        toPcm16(frames, count, reinterpret_cast<char*>(pcm_.data()));
        written = sf_writef_short(file_, pcm_.data(), sf_count_t(count));
    } else {
        clamped_.resize(channels * count);
        for (std::size_t i = 0; i < channels * count; ++i) clamped_[i] = std::clamp(frames[i], -1.0f, 1.0f);
        written = sf_writef_float(file_, clamped_.data(), sf_count_t(count));
    }
    if (!out_.ok()) return fail(out_.error());
    if (written != sf_count_t(count)) return fail("cannot write " + out_.path() + ": " + sf_strerror(file_));
    return true;
}

namespace {

__attribute__((target("avx2"))) inline __m256i convertEight(const float* at) {
    const __m256 one = _mm256_set1_ps(1.0f), minusOne = _mm256_set1_ps(-1.0f), scale = _mm256_set1_ps(32767.0f);
    __m256 x = _mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(at), minusOne), one);
    return _mm256_cvtps_epi32(_mm256_mul_ps(x, scale));
}

// The pack interleaves the two 128-bit halves; one permute puts them back
// in order.
__attribute__((target("avx2"))) inline void convertSixteen(const float* from, char* to) {
    __m256i packed = _mm256_packs_epi32(convertEight(from), convertEight(from + 8));
    packed = _mm256_permute4x64_epi64(packed, 0xD8);  // quarters 0 2 1 3: points 0..15 in order
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), packed);
}

// Where the processor has AVX2: sixteen points at a time with the
// operations of the eight-point loop below, per point, and the last few
// among zeros.
__attribute__((target("avx2"))) void toPcm16Avx2(const float* points, std::size_t count, char* to) {
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) convertSixteen(points + i, to + 2 * i);
    if (i == count) return;
    float rest[16] = {};
    char converted[32];
    std::memcpy(rest, points + i, (count - i) * sizeof(float));
    convertSixteen(rest, converted);
    std::memcpy(to + 2 * i, converted, 2 * (count - i));
}

// Asked before main(), so the processor's features are read first.
const bool hasAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));

}  // namespace

// Clamped, scaled to 32767 and rounded to the nearest integer (ties to even,
// as libsndfile's lrint does), eight points at a time, into `to` as 16-bit
// little-endian values (at any alignment).
void SoundFileWriter::toPcm16(const float* frames, std::size_t count, char* to) {
    const __m128 one = _mm_set1_ps(1.0f), minusOne = _mm_set1_ps(-1.0f), scale = _mm_set1_ps(32767.0f);
    auto convert = [&](const float* at) {
        __m128 x = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(at), minusOne), one);
        return _mm_cvtps_epi32(_mm_mul_ps(x, scale));
    };
    if (hasAvx2) return toPcm16Avx2(frames, channels * count, to);
    std::size_t i = 0;
    for (; i + 8 <= channels * count; i += 8) {
        __m128i packed = _mm_packs_epi32(convert(frames + i), convert(frames + i + 4));
        std::memcpy(to + 2 * i, &packed, sizeof packed);
    }
    for (; i < channels * count; ++i) {
        short point = short(std::lrint(std::clamp(frames[i], -1.0f, 1.0f) * 32767.0f));
        std::memcpy(to + 2 * i, &point, sizeof point);
    }
}

// Clamped, scaled to 8388607 and rounded to the nearest integer, as
// libsndfile's lrint rounds, into three little-endian bytes a point.
void SoundFileWriter::toPcm24(const float* frames, std::size_t count, char* to) {
    for (std::size_t i = 0; i < channels * count; ++i) {
        const int32_t point = int32_t(std::lrint(double(std::clamp(frames[i], -1.0f, 1.0f)) * 8388607.0));
        to[3 * i] = char(point);
        to[3 * i + 1] = char(point >> 8);
        to[3 * i + 2] = char(point >> 16);
    }
}

// Clamped as the integer points are; little-endian as the host is.
void SoundFileWriter::toFloat(const float* frames, std::size_t count, char* to) {
    for (std::size_t i = 0; i < channels * count; ++i) {
        const float point = std::clamp(frames[i], -1.0f, 1.0f);
        std::memcpy(to + 4 * i, &point, sizeof point);
    }
}

// The points go straight into the file's gathered data.
bool SoundFileWriter::writeWav(const float* frames, std::size_t count) {
    if (wavHeader_ == WavHeader::Riff && dataBytes_ + count * bytesPerFrame_ > wavDataLimit)
        return fail("cannot write " + out_.path() + ": the sound has grown past the 4 GiB that a WAV file holds");
    if (!out_.writeInPlace(count * bytesPerFrame_, [&](char* to) {
            switch (depth_) {
                case Depth::pcm16: return toPcm16(frames, count, to);
                case Depth::pcm24: return toPcm24(frames, count, to);
                case Depth::float32: return toFloat(frames, count, to);
            }
        }))
        return fail(out_.error());
    dataBytes_ += count * bytesPerFrame_;
    return true;
}

bool SoundFileWriter::close() {
    if (!open_) return error_.empty();
    open_ = false;
    if (isWav(format_)) {
        if (error_.empty() && wavHeader_ != WavHeader::Stream) writeWavHeader(true);
    } else if (file_) {
        int closed = sf_close(file_);
        file_ = nullptr;
        if (!out_.ok()) fail(out_.error());
        if (closed != 0) fail("cannot write " + out_.path() + ": " + sf_error_number(closed));
        if (serial_ && !serial_->finish()) fail("cannot write " + out_.path() + ": the Ogg stream is broken");
        serial_.reset();
    }
    if (!out_.close()) fail(out_.error());
    if (!error_.empty())
        out_.discard();
    else if (!out_.commit())
        fail(out_.error());
    return error_.empty();
}

void SoundFileWriter::discard() {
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
    return sf_count_t(w->serial_ ? w->streamPosition_ : w->out_.length());
}

sf_count_t SoundFileWriter::vioSeek(sf_count_t offset, int whence, void* self) {
    auto* w = static_cast<SoundFileWriter*>(self);
    sf_count_t now = vioTell(self), end = vioLength(self);
    sf_count_t target = whence == SEEK_SET ? offset : whence == SEEK_CUR ? now + offset : end + offset;
    if (target == now) return now;
    if (w->serial_ || target < 0 || !w->out_.seek(uint64_t(target))) return -1;
    return target;
}

sf_count_t SoundFileWriter::vioRead(void*, sf_count_t, void*) { return 0; }

sf_count_t SoundFileWriter::vioWrite(const void* from, sf_count_t count, void* self) {
    auto* w = static_cast<SoundFileWriter*>(self);
    const auto* bytes = static_cast<const uint8_t*>(from);
    bool ok = w->serial_ ? w->serial_->write(bytes, std::size_t(count)) : w->out_.write(bytes, std::size_t(count));
    if (!ok) return 0;
    w->streamPosition_ += uint64_t(count);
    return count;
}

sf_count_t SoundFileWriter::vioTell(void* self) {
    auto* w = static_cast<SoundFileWriter*>(self);
    return sf_count_t(w->serial_ ? w->streamPosition_ : w->out_.position());
}

}  // namespace audio
