/*
 * Gathers written bytes in buffer_ and hands them to the descriptor when it fills, or before a
 * seek, a read or the close. position_ and length_ count the gathered bytes too, so they run ahead
 * of the descriptor. The first failure fills error_, which ok() tests before further writing.
 * discard() may follow close(), since ownFile_ and path_ outlast the descriptor.
 */
#include "audio/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "audio/stop_request.h"

namespace audio {

OutputFile::~OutputFile() {
    if (fd_ >= 0 && fd_ != STDOUT_FILENO) ::close(fd_);
}

void OutputFile::failed(const char* what) {
    // Reads errno, so nothing that could change it may come between the failing call and this one.
    if (error_.empty()) error_ = std::string(what) + " " + (path_ == "-" ? "standard output" : path_) + ": " +
                                 std::strerror(errno);
}

bool OutputFile::open(const std::string& path, bool replace) {
    path_ = path;
    error_.clear();
    if (!buffer_) buffer_.reset(new char[bufferSize]);
    gathered_ = 0;
    position_ = length_ = reserved_ = 0;
    ownFile_ = false;
    if (path == "-") {
        fd_ = STDOUT_FILENO;
    } else {
        struct stat link {};
        // Looked up before the open, which would follow a link: a link at the path leaves ownFile_
        // false, so discard() does not unlink it. A name not there yet counts as plain.
        bool plainName = ::lstat(path.c_str(), &link) != 0 || S_ISREG(link.st_mode);
        const int flags = O_WRONLY | O_CLOEXEC;
        // Not replacing: created here, or not a regular file; the check and
        // the creation are one step, so a file that appears meanwhile stays.
        fd_ = ::open(path.c_str(), flags | O_CREAT | (replace ? O_TRUNC : O_EXCL), 0666);
        // O_EXCL refuses devices and FIFOs as well, so those are opened again without creating.
        if (fd_ < 0 && errno == EEXIST) {
            struct stat there {};
            if (::stat(path.c_str(), &there) == 0 && !S_ISREG(there.st_mode))
                fd_ = ::open(path.c_str(), flags);
            else
                errno = EEXIST;
        }
        if (fd_ < 0) {
            failed("cannot write");
            return false;
        }
        struct stat opened {};
        ownFile_ = plainName && ::fstat(fd_, &opened) == 0 && S_ISREG(opened.st_mode);
    }
    seekable_ = ::lseek(fd_, 0, SEEK_CUR) >= 0;
    return true;
}

bool OutputFile::write(const void* bytes, std::size_t count) {
    if (!ok() || fd_ < 0) return false;
    const char* at = static_cast<const char*>(bytes);
    while (count > 0) {
        if (gathered_ == bufferSize && !flushBuffer()) return false;
        std::size_t part = std::min(count, bufferSize - gathered_);
        std::memcpy(buffer_.get() + gathered_, at, part);
        gathered_ += part;
        advance(part);
        at += part;
        count -= part;
    }
    // A buffer filled to the brim goes out at once.
    return gathered_ < bufferSize || flushBuffer();
}

bool OutputFile::flushBuffer() {
    const char* at = buffer_.get();
    std::size_t count = gathered_;
    while (count > 0 && ok()) {
        ssize_t n = ::write(fd_, at, count);
        if (n < 0) {
            // A signal may interrupt the call: it is tried again, unless a stop was requested,
            // which then counts as a failure.
            if (errno == EINTR && !stopRequested()) continue;
            failed("cannot write");
            break;
        }
        at += n;
        count -= std::size_t(n);
    }
    // Emptied after a failure too; the kept error bars later writes.
    gathered_ = 0;
    return ok();
}

void OutputFile::reserve(uint64_t length) {
    if (!ok() || fd_ < 0 || !ownFile_ || length <= std::max(length_, reserved_)) return;
    // Cut back at the end even where it fails: a file system that runs out
    // of room may have grown the file by what it did take.
    reserved_ = length;
    (void)::fallocate(fd_, 0, 0, off_t(length));
}

bool OutputFile::seek(uint64_t position) {
    // The gathered bytes belong at the old position, so they go out before the descriptor moves.
    if (!ok() || !seekable_ || !flushBuffer()) return false;
    if (::lseek(fd_, off_t(position), SEEK_SET) < 0) {
        failed("cannot write");
        return false;
    }
    // length_ stays, so rewriting a header at 0 does not shorten the file's recorded length.
    position_ = position;
    return true;
}

std::size_t OutputFile::readAt(uint64_t position, void* to, std::size_t count) {
    if (!seekable_ || fd_ < 0 || !flushBuffer()) return 0;
    ssize_t n = ::pread(fd_, to, count, off_t(position));
    return n > 0 ? std::size_t(n) : 0;
}

bool OutputFile::close() {
    if (fd_ < 0) return ok();
    flushBuffer();
    // With 1000 bytes reserved and 600 written, the file is cut to 600.
    if (reserved_ > length_ && ::ftruncate(fd_, off_t(length_)) != 0) failed("cannot write");
    if (fd_ != STDOUT_FILENO && ::close(fd_) != 0) failed("cannot write");
    fd_ = -1;
    return ok();
}

void OutputFile::discard() {
    gathered_ = 0;
    bool remove = ownFile_;
    if (fd_ >= 0 && fd_ != STDOUT_FILENO) ::close(fd_);
    fd_ = -1;
    if (remove) ::unlink(path_.c_str());
    ownFile_ = false;
}

}  // namespace audio
