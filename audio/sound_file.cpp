#include "audio/sound_file.h"

#include "audio/ogg_serial.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include <emmintrin.h>

namespace audio {

int SoundFileWriter::formatFor(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".wav") return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    if (ext == ".flac") return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    if (ext == ".ogg" || ext == ".oga") return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    return 0;
}

bool SoundFileWriter::open(const std::string& path, int rate, std::string* error) {
    close();
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = formatFor(path);
    if (info.format == 0) {
        *error = "cannot tell the sound format of " + path + " (use .wav, .flac or .ogg)";
        return false;
    }
    file_ = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file_) {
        *error = "cannot write " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    // Saturate instead of wrapping; no chunk that carries the time of day,
    // so the same frames give the same bytes.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    pcm16_ = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
    ogg_ = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG;
    path_ = path;
    return true;
}

// Clamped here, so that every format saturates alike (Vorbis would keep
// what lies beyond full scale). 16-bit PCM is converted here too, at full
// scale 32767 as libsndfile does, only faster.
bool SoundFileWriter::write(const float* frames, std::size_t count) {
    if (!file_) return false;
    if (pcm16_) {
        if (pcm_.size() < 2 * count) pcm_.resize(2 * count);
        // Clamped, scaled to 32767 and rounded to the nearest integer (ties
        // to even, as libsndfile's lrint does), eight samples at a time.
        const __m128 one = _mm_set1_ps(1.0f), minusOne = _mm_set1_ps(-1.0f), scale = _mm_set1_ps(32767.0f);
        auto convert = [&](const float* at) {
            __m128 x = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(at), minusOne), one);
            return _mm_cvtps_epi32(_mm_mul_ps(x, scale));
        };
        std::size_t i = 0;
        for (; i + 8 <= 2 * count; i += 8) {
            __m128i packed = _mm_packs_epi32(convert(frames + i), convert(frames + i + 4));
            std::memcpy(&pcm_[i], &packed, sizeof packed);
        }
        for (; i < 2 * count; ++i)
            pcm_[i] = short(std::lrint(std::clamp(frames[i], -1.0f, 1.0f) * 32767.0f));
        return sf_writef_short(file_, pcm_.data(), sf_count_t(count)) == sf_count_t(count);
    }
    clamped_.resize(2 * count);
    for (std::size_t i = 0; i < 2 * count; ++i) clamped_[i] = std::clamp(frames[i], -1.0f, 1.0f);
    return sf_writef_float(file_, clamped_.data(), sf_count_t(count)) == sf_count_t(count);
}

bool SoundFileWriter::close() {
    if (!file_) return true;
    bool ok = sf_close(file_) == 0;
    file_ = nullptr;
    constexpr uint32_t fixedSerial = 0x6B7A756D;  // "muzk"
    if (ok && ogg_) ok = setOggSerial(path_, fixedSerial);
    return ok;
}

}  // namespace audio
