// Sound files through libsndfile: the format follows the file's extension
// (.wav 16-bit PCM, .flac, .ogg Vorbis), stereo, from float frames. The
// same frames always give the same bytes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <sndfile.h>

namespace audio {

class SoundFileWriter {
public:
    SoundFileWriter() = default;
    SoundFileWriter(const SoundFileWriter&) = delete;
    SoundFileWriter& operator=(const SoundFileWriter&) = delete;
    ~SoundFileWriter() { close(); }

    // Opens `path` for `rate` Hz stereo; on failure returns false and says why.
    bool open(const std::string& path, int rate, std::string* error);
    // Interleaved left/right floats, -1..1.
    bool write(const float* frames, std::size_t count);
    // Finishes the file; false when the last data could not be written.
    bool close();

    // The libsndfile format for a file name, 0 for an unknown extension.
    static int formatFor(const std::string& path);

private:
    SNDFILE* file_ = nullptr;
    bool pcm16_ = false;
    bool ogg_ = false;  // the stream serial is made fixed on close
    std::string path_;
    std::vector<float> clamped_;
    std::vector<short> pcm_;
};

}  // namespace audio
