// Sound files from float frames, stereo, in the formats of
// audio/sound_formats.h: the format follows the file's extension, and "-" is
// a WAV stream on standard output. The same frames always give the same
// bytes. Every write error ends the file and is reported with its reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <sndfile.h>

#include "audio/ogg_serial.h"
#include "audio/output_file.h"
#include "audio/sound_formats.h"
#include "audio/wav_bytes.h"

namespace audio {

class SoundFileWriter {
public:
    SoundFileWriter() = default;
    SoundFileWriter(const SoundFileWriter&) = delete;
    SoundFileWriter& operator=(const SoundFileWriter&) = delete;
    ~SoundFileWriter();

    // Opens `path` for `rate` Hz stereo; on failure returns false and says
    // why. `framesExpected` is what the sound may come to (0: not known): a
    // WAV file whose data may not fit the 4 GiB that its sizes count is
    // written as RF64 from the start, and a WAV file takes the disk space
    // for it at once. Unless `replace`, a regular file already at `path` is
    // left as it is and an error.
    bool open(const std::string& path, int rate, std::string* error, uint64_t framesExpected = 0,
              bool replace = true, Depth depth = Depth::pcm16);
    // Interleaved left/right floats, -1..1, saturated beyond.
    bool write(const float* frames, std::size_t count);
    // Finishes the file and gives it its name (audio::OutputFile::commit);
    // false when any of it could not be written.
    bool close();
    // Ends the file unfinished and removes what was written of it.
    void discard();
    // Why the last write or close failed.
    const std::string& error() const { return error_; }

    // The libsndfile format for a file name and depth, 0 for an unknown
    // extension.
    static int formatFor(const std::string& path, Depth depth = Depth::pcm16);
    // Whether the format of `path` can be written at `rate` (0: the card's,
    // which every format holds) and `depth`; the reason when not.
    static bool takes(const std::string& path, int rate, Depth depth, std::string* error);

private:
    bool writeWav(const float* frames, std::size_t count);
    bool writeWavHeader(bool final);
    bool fail(const std::string& reason);
    static sf_count_t vioLength(void* self);
    static sf_count_t vioSeek(sf_count_t offset, int whence, void* self);
    static sf_count_t vioRead(void* to, sf_count_t count, void* self);
    static sf_count_t vioWrite(const void* from, sf_count_t count, void* self);
    static sf_count_t vioTell(void* self);

    OutputFile out_;
    bool open_ = false;
    int format_ = 0;
    int rate_ = 0;
    std::string error_;
    std::vector<short> pcm_;
    // WAV: audio/wav_bytes.h's header and points written here rather than
    // through libsndfile, as the points go straight into the output's
    // gathered data, 16 at a time where the processor has AVX2: 120 s of 16-bit stereo at the card's rate take
    // 5 ms here against 20 ms through libsndfile's sf_writef_float (about
    // the whole of a render's own time), and a WAV render never loads the
    // library.
    WavSizes wavSizes_ = WavSizes::riff;
    Depth depth_ = Depth::pcm16;
    uint32_t bytesPerFrame_ = 4;
    uint64_t dataBytes_ = 0;
    // FLAC and Ogg: libsndfile, writing through out_ (Ogg through serial_).
    SNDFILE* file_ = nullptr;
    std::unique_ptr<OggSerialStream> serial_;
    uint64_t streamPosition_ = 0;  // bytes the encoder has written to the Ogg stream
    std::vector<float> clamped_;
};

}  // namespace audio
