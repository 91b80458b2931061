#include "audio/sound_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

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
    return true;
}

// Clamped here, so that every format saturates alike (Vorbis would keep
// what lies beyond full scale).
bool SoundFileWriter::write(const float* frames, std::size_t count) {
    if (!file_) return false;
    clamped_.resize(2 * count);
    for (std::size_t i = 0; i < 2 * count; ++i) clamped_[i] = std::clamp(frames[i], -1.0f, 1.0f);
    return sf_writef_float(file_, clamped_.data(), sf_count_t(count)) == sf_count_t(count);
}

bool SoundFileWriter::close() {
    if (!file_) return true;
    bool ok = sf_close(file_) == 0;
    file_ = nullptr;
    return ok;
}

}  // namespace audio
