/*
 * Gathers an output's bytes in a buffer and sends them to a descriptor, which for an ordinary name
 * leads to a temporary file that is renamed only on commit. open() settles where the bytes go,
 * write() fills the buffer, and close() flushes it, so that commit() renames a file that is whole.
 * Once error_ holds a failure, later writes are refused. While an OutputBatch lives, open() finds
 * it through activeBatch and leaves the renaming to it.
 */
#include "audio/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "audio/stop_request.h"

namespace audio {

namespace {

OutputBatch* activeBatch = nullptr;

// Names of the system's, not of a user's files: a descriptor's (/dev/stdout,
// /dev/fd/1, /proc/self/fd/1) or a device's. They are written in place.
bool systemName(const std::string& path) { return path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0; }

// A new file beside `path`, in its folder: ".NAME.XXXXXX", made with `mode`
// (less the umask), its name in `beside`; its descriptor, or -1 with errno.
int makeBeside(const std::string& path, mode_t mode, std::string* beside) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() > 200) name.resize(200);  // room for the dot and the suffix in a name's 255 bytes
    static uint64_t made = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        // The process id, the clock's nanoseconds and a counter that grows with each try are
        // mixed, so that two processes, or two calls in one, are unlikely to pick the same name.
        uint64_t bits = (uint64_t(::getpid()) << 40) ^ uint64_t(now.tv_nsec) ^ (++made * 0x9E3779B97F4A7C15ull);
        char suffix[7];
        for (int i = 0; i < 6; ++i, bits /= 36) suffix[i] = "abcdefghijklmnopqrstuvwxyz0123456789"[bits % 36];
        suffix[6] = 0;
        *beside = folder + "." + name + "." + suffix;
        // O_EXCL refuses a name that is already taken, even by a link, so an existing file is not
        // opened here. Only that refusal is worth another name; other errors go back with errno
        // set.
        int fd = ::open(beside->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The mode a file beside `path` takes: that of the file it replaces, where
// one stands there, else the usual 0666 less the umask.
mode_t modeReplacing(const struct stat& there, bool exists) {
    return exists && S_ISREG(there.st_mode) ? there.st_mode & 07777 : 0;
}

// `beside` takes the name `path`: over what stands there, or only where
// nothing does.
bool putInPlace(const std::string& beside, const std::string& path, bool replace) {
    if (replace) return ::rename(beside.c_str(), path.c_str()) == 0;
    if (::renameat2(AT_FDCWD, beside.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the exclusive rename: a second name, which
    // fails where one exists, then the first goes.
    if (::link(beside.c_str(), path.c_str()) != 0) return false;
    ::unlink(beside.c_str());
    return true;
}

}  // namespace

OutputFile::~OutputFile() {
    if (fd_ >= 0 && fd_ != STDOUT_FILENO) ::close(fd_);
    // A batched file stays for the batch to commit or remove. After a successful commit() beside_
    // is empty and nothing is removed.
    if (!batched_) removeUnfinished();
}

void OutputFile::removeUnfinished() {
    if (beside_.empty()) return;
    ::unlink(beside_.c_str());
    // The entry has to go with the file, or the batch's commit would fail on a name that no longer
    // exists.
    if (batched_ && activeBatch) activeBatch->drop(beside_);
    beside_.clear();
    batched_ = false;
}

void OutputFile::failed(const char* what) {
    if (error_.empty()) error_ = std::string(what) + " " + (path_ == "-" ? "standard output" : path_) + ": " +
                                 std::strerror(errno);
}

bool OutputFile::open(const std::string& path, bool replace) {
    path_ = path;
    error_.clear();
    if (!buffer_) buffer_.reset(new char[bufferSize]);
    gathered_ = 0;
    position_ = length_ = reserved_ = 0;
    ownFile_ = batched_ = false;
    beside_.clear();
    replace_ = replace;
    const OutputBatch::Entry* prepared = activeBatch && path != "-" ? activeBatch->find(path) : nullptr;
    if (path == "-") {
        fd_ = STDOUT_FILENO;
    } else if (prepared) {
        // Made by the process this one was forked from, which commits it.
        fd_ = ::open(prepared->beside.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd_ < 0) {
            failed("cannot write");
            return false;
        }
        beside_ = prepared->beside;
        ownFile_ = batched_ = true;
    } else {
        // lstat() sees the name itself, stat() what it leads to. A link to nothing exists but does
        // not lead anywhere, so it is not written in place and, with `replace`, the commit puts
        // the file over it.
        struct stat there {}, target {};
        const bool exists = ::lstat(path.c_str(), &there) == 0;
        const bool leads = ::stat(path.c_str(), &target) == 0;
        if (leads && S_ISDIR(target.st_mode)) {
            errno = EISDIR;
            failed("cannot write");
            return false;
        }
        const bool inPlace = leads && (!S_ISREG(target.st_mode) || systemName(path));
        // Without `replace`, a FIFO still passes, while /dev/stdout redirected to a regular file
        // is refused: it would be written in place, but its target is regular.
        if (exists && !replace && !(inPlace && !S_ISREG(target.st_mode))) {
            errno = EEXIST;
            failed("cannot write");
            return false;
        }
        if (inPlace) {
            fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | (S_ISREG(target.st_mode) ? O_TRUNC : 0));
        } else {
            fd_ = makeBeside(path, 0666, &beside_);
            if (mode_t mode = modeReplacing(there, exists); fd_ >= 0 && mode) (void)::fchmod(fd_, mode);
            ownFile_ = fd_ >= 0;
        }
        if (fd_ < 0) {
            // makeBeside() leaves the last name it tried even when it fails. Kept, that name could
            // make removeUnfinished() unlink a file that is not this output's.
            beside_.clear();
            failed("cannot write");
            return false;
        }
        if (ownFile_ && activeBatch) {
            activeBatch->add(path, beside_, replace);
            batched_ = true;
        }
    }
    seekable_ = ::lseek(fd_, 0, SEEK_CUR) >= 0;
    return true;
}

// Copies into the buffer and writes it out whenever it is full: 600 KiB into an empty buffer go
// out as 256 and 256, and 88 stay gathered. position_ and length_ count gathered bytes too, ahead
// of the file.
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
    return gathered_ < bufferSize || flushBuffer();
}

bool OutputFile::flushBuffer() {
    const char* at = buffer_.get();
    std::size_t count = gathered_;
    while (count > 0 && ok()) {
        ssize_t n = ::write(fd_, at, count);
        if (n < 0) {
            // An interrupted write is normally repeated; with a stop requested it ends as a
            // failure instead, so that a write blocked on a full pipe does not hold up the stop.
            if (errno == EINTR && !stopRequested()) continue;
            failed("cannot write");
            break;
        }
        at += n;
        count -= std::size_t(n);
    }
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
    // The gathered bytes belong at the old position, so they go out first. length_ stays: after
    // 5000 bytes, seek(0) and 44 more leave it at 5000.
    if (!ok() || !seekable_ || !flushBuffer()) return false;
    if (::lseek(fd_, off_t(position), SEEK_SET) < 0) {
        failed("cannot write");
        return false;
    }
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
    // The length written counts here, not the position, as a seek may have gone back: with 1000
    // bytes reserved and 600 written, the file is cut to 600.
    if (reserved_ > length_ && ::ftruncate(fd_, off_t(length_)) != 0) failed("cannot write");
    if (fd_ != STDOUT_FILENO && ::close(fd_) != 0) failed("cannot write");
    fd_ = -1;
    return ok();
}

bool OutputFile::commit() {
    if (fd_ >= 0 && !close()) return false;
    if (!ok()) return false;
    if (beside_.empty() || batched_) return true;
    if (!putInPlace(beside_, path_, replace_)) {
        // The reason is recorded before the removal, whose unlink() could change errno.
        failed("cannot write");
        removeUnfinished();
        return false;
    }
    beside_.clear();
    ownFile_ = false;
    return true;
}

void OutputFile::discard() {
    gathered_ = 0;
    if (fd_ >= 0 && fd_ != STDOUT_FILENO) ::close(fd_);
    fd_ = -1;
    removeUnfinished();
    ownFile_ = false;
}

OutputBatch::OutputBatch() { activeBatch = this; }

OutputBatch::~OutputBatch() {
    discard();
    if (activeBatch == this) activeBatch = nullptr;
}

// Compares the names as written, so "./a" does not find "a". The pointer holds only until entries_
// next changes.
const OutputBatch::Entry* OutputBatch::find(const std::string& path) const {
    for (const Entry& e : entries_)
        if (e.path == path) return &e;
    return nullptr;
}

void OutputBatch::add(const std::string& path, const std::string& beside, bool replace) {
    entries_.push_back({path, beside, replace});
}

void OutputBatch::drop(const std::string& beside) {
    std::erase_if(entries_, [&](const Entry& e) { return e.beside == beside; });
}

bool OutputBatch::prepare(const std::string& path, bool replace, std::string* error) {
    struct stat there {};
    const bool exists = ::lstat(path.c_str(), &there) == 0;
    std::string beside;
    int fd = -1;
    if (exists && !replace)
        errno = EEXIST;
    else
        fd = makeBeside(path, 0666, &beside);
    if (fd < 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    if (mode_t mode = modeReplacing(there, exists)) (void)::fchmod(fd, mode);
    ::close(fd);
    add(path, beside, replace);
    return true;
}

bool OutputBatch::commit(std::string* error) {
    std::vector<std::string> madeNew;  // names where nothing stood before
    for (const Entry& e : entries_) {
        struct stat there {};
        // Asked before the rename, since after a successful one the name stands in either case.
        const bool stood = ::lstat(e.path.c_str(), &there) == 0;
        if (putInPlace(e.beside, e.path, e.replace)) {
            if (!stood) madeNew.push_back(e.path);
            continue;
        }
        *error = "cannot write " + e.path + ": " + std::strerror(errno);
        // Say A was new, B replaced a file and C fails: A is unlinked, B keeps its new content,
        // and the temporary files of C and of those after it go. Those of A and B already took
        // their final names.
        for (const std::string& path : madeNew) ::unlink(path.c_str());
        for (const Entry& left : entries_) ::unlink(left.beside.c_str());
        entries_.clear();
        return false;
    }
    entries_.clear();
    return true;
}

void OutputBatch::discard() {
    for (const Entry& e : entries_) ::unlink(e.beside.c_str());
    entries_.clear();
}

}  // namespace audio
