/*
 * Reads a module into memory and says what a file is when it is no S3M. read() fills the byte
 * buffer and notes the device and inode of the opened file; the other methods work from these two,
 * so read() must have returned true before they are called. isS3m() looks for the S3M signature,
 * and notS3mReason() is for a file that lacks it: it tries a table of other formats' signatures,
 * then two forms that the table cannot hold. sameFile() compares the noted identity with that of
 * an output name.
 */
#include "tools/common/module_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string_view>
#include <cerrno>
#include <cstring>

#include "loader/s3m_format.h"

namespace tools {

namespace {

constexpr uint16_t signatureOffset = 0x2C;  // "SCRM"

// Owns one descriptor and closes it on every way out of read(). A copy would close the same number
// a second time, so it stays a local of one function.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

bool ModuleFile::read(const std::string& path, std::string* error) {
    bytes_.clear();
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    // Asks about the open descriptor, not the path, so the checks and the identity are those of
    // the file that is read, even if the path is renamed meanwhile.
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        *error = path + " is a directory, not a module";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = path + " is not a regular file";
        return false;
    }
    auto tooLarge = [&] {
        *error = path + " is larger than a module can be (" + std::to_string(moduleSizeLimit >> 20) + " MiB)";
        return false;
    };
    if (uint64_t(info.st_size) > moduleSizeLimit) return tooLarge();
    identity_ = {info.st_dev, info.st_ino, info.st_mode};
    // The file may still grow while it is read: the limit holds for what is
    // read, not for what fstat said.
    bytes_.resize(std::size_t(info.st_size) + 1);
    std::size_t have = 0;
    for (;;) {
        // A full buffer has to grow before the next read, since a read of zero bytes returns 0 and
        // would pass for the end of the file. The spare byte spares an unchanged file this growth:
        // with 1000 bytes the buffer is 1001, the first read can take 1000 and the next finds the
        // end.
        if (have == bytes_.size()) {
            if (have > moduleSizeLimit) return tooLarge();
            // The cap is one byte over the limit, so that a file which is too long fills the
            // buffer and is caught by the test above, while one of exactly the limit still passes.
            bytes_.resize(std::min<std::size_t>(2 * have + 4096, moduleSizeLimit + 1));
        }
        ssize_t n = ::read(fd.get(), bytes_.data() + have, bytes_.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = "cannot read " + path + ": " + std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        have += std::size_t(n);
    }
    if (have > moduleSizeLimit) return tooLarge();
    bytes_.resize(have);
    return true;
}

bool ModuleFile::isS3m() const {
    return bytes_.size() >= s3mHeaderSize && std::memcmp(&bytes_[signatureOffset], "SCRM", 4) == 0;
}

namespace {

// Other formats by the signature they carry at a fixed place, as their
// trackers wrote them.
struct Signature {
    std::size_t offset;
    std::string_view bytes;
    const char* format;
};

constexpr Signature otherFormats[] = {
    {0, "Extended Module: ", "an XM module (FastTracker 2)"},
    {0, "IMPM", "an IT module (Impulse Tracker)"},
    {0x14, "!Scream!", "an STM module (Scream Tracker 2)"},
    {0x14, "BMOD2STM", "an STM module (Scream Tracker 2)"},
    {0x2C, "PTMF", "a PTM module (PolyTracker)"},
    {0, "MTM", "an MTM module (MultiTracker)"},
    {0, "MMD0", "a MED module (OctaMED)"},
    {0, "MMD1", "a MED module (OctaMED)"},
    {0, "MMD2", "a MED module (OctaMED)"},
    {0, "MMD3", "a MED module (OctaMED)"},
    {0, "FAR\xFE", "a FAR module (Farandole Composer)"},
    {0, "MAS_UTrack_V00", "a ULT module (UltraTracker)"},
    {0, "MO3", "an MO3 module"},
    {0, "OKTASONG", "an Oktalyzer module"},
    {1080, "M.K.", "a MOD module (ProTracker)"},
    {1080, "M!K!", "a MOD module (ProTracker)"},
    {1080, "FLT4", "a MOD module (StarTrekker)"},
    {1080, "FLT8", "a MOD module (StarTrekker)"},
    {1080, "4CHN", "a MOD module"},
    {1080, "6CHN", "a MOD module"},
    {1080, "8CHN", "a MOD module"},
    {1080, "CD81", "a MOD module"},
    {0, "OggS", "an Ogg sound file"},
    {0, "fLaC", "a FLAC sound file"},
    {0, "ID3", "an MP3 sound file"},
};

}  // namespace

std::string ModuleFile::notS3mReason(const std::string& path) const {
    const std::string only = ": muzak plays only Scream Tracker 3 (S3M) modules";
    auto at = [&](std::size_t offset, std::string_view bytes) {
        return bytes_.size() >= offset + bytes.size() && std::memcmp(&bytes_[offset], bytes.data(), bytes.size()) == 0;
    };
    // The first match wins. at() checks the length before it compares, so a short file merely
    // fails to match.
    for (const Signature& s : otherFormats)
        if (at(s.offset, s.bytes)) return path + " is " + s.format + only;
    // A MOD of 10 to 32 channels says how many: "16CH", "32CN".
    if (bytes_.size() >= 1084 && std::isdigit(bytes_[1080]) && std::isdigit(bytes_[1081]) && bytes_[1082] == 'C' &&
        (bytes_[1083] == 'H' || bytes_[1083] == 'N'))
        return path + " is a MOD module" + only;
    if (at(0, "RIFF") && at(8, "WAVE")) return path + " is a WAV sound file" + only;
    return path + " is not an S3M module" + only;
}

bool ModuleFile::sameFile(const std::string& output) const {
    // An output that does not exist yet has no identity and so cannot be the module.
    auto identity = outputIdentity(output);
    return identity && *identity == identity_;
}

host::ModuleSource ModuleFile::source() const {
    return host::sourceOf(bytes_);
}

}  // namespace tools
