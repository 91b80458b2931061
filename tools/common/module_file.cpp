/*
 * Loads a regular file whole into bytes_ and keeps its identity, so that later questions are
 * answered without opening it again. read() has to succeed first: isS3m() and source() work on the
 * bytes it kept, and sameFile() compares an output's identity with the one it took. Where read()
 * fails, the reason is in `error`.
 */
#include "tools/common/module_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "loader/s3m_format.h"

namespace tools {

namespace {

constexpr uint16_t signatureOffset = 0x2C;  // "SCRM"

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
    struct stat info {};
    // Asking the open descriptor, not the path, ties the checks and identity_ to the file that is
    // read, even if the name is given to another meanwhile.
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
        // There must be room before each read: a read of zero bytes returns 0 and would pass for
        // the end of the file. The first buffer has one byte to spare, so a file that has not
        // grown ends without a second resize.
        if (have == bytes_.size()) {
            if (have > moduleSizeLimit) return tooLarge();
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
    // The size test comes first, so that a short or empty file is not indexed past its end.
    return bytes_.size() >= s3mHeaderSize && std::memcmp(&bytes_[signatureOffset], "SCRM", 4) == 0;
}

bool ModuleFile::sameFile(const std::string& output) const {
    auto identity = outputIdentity(output);
    return identity && *identity == identity_;
}

host::ModuleSource ModuleFile::source() const {
    return host::sourceOf(bytes_);
}

}  // namespace tools
