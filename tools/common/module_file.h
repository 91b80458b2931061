// The module file of a tool, read whole into host memory: only a regular
// file, and only up to the size that any S3M module stays within, so that a
// FIFO, a directory or a device gives a clear error instead of a wait, a
// crash or an endless read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/playback.h"
#include "tools/common/file_identity.h"

namespace tools {

// Parapointers reach 16 MB into a file at most (24 bits of paragraphs
// for sample data); nothing that large is a module.
constexpr uint64_t moduleSizeLimit = 64ull << 20;

class ModuleFile {
public:
    // False and a one-line reason when the file cannot be read.
    bool read(const std::string& path, std::string* error);
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    // The file carries the S3M signature.
    bool isS3m() const;
    // Why a file without it is not played, in one line: the format it has
    // where it carries another module's signature ("song.xm is an XM module
    // (FastTracker 2): muzak plays only Scream Tracker 3 (S3M) modules").
    std::string notS3mReason(const std::string& path) const;
    // The output name leads to this same file, through whatever name or
    // link ("-": standard output is it).
    bool sameFile(const std::string& output) const;
    // The bytes as playerLoad reads them.
    host::ModuleSource source() const;

private:
    std::vector<uint8_t> bytes_;
    FileIdentity identity_;
};

}  // namespace tools
