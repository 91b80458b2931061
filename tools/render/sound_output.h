// The card's frames on their way to the sound file: converted to the output
// rate where it differs, and written. The first failure stops all writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/resampler.h"
#include "audio/sound_file.h"
#include "platform/host/machine.h"

namespace render {

class SoundOutput final : public host::FrameSink {
public:
    // `framesExpected`: what the render may come to at the card's rate (0:
    // not known), for the file's choice of header. Unless `replace`, a
    // regular file already at `path` stays as it is and is an error.
    bool open(const std::string& path, int cardRate, int rate, uint64_t framesExpected, std::string* error,
              bool replace = true);
    void put(const float* frames, std::size_t count) override;
    bool ok() const { return file_.error().empty(); }
    const std::string& error() const { return file_.error(); }
    // Writes what the converter holds back and finishes the file.
    bool finish();
    // Ends the file unfinished and removes it.
    void discard() { file_.discard(); }

private:
    audio::SoundFileWriter file_;
    std::unique_ptr<audio::Resampler> resampler_;
};

}  // namespace render
