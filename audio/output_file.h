// The file a sound is written to, through its descriptor: a regular file,
// a device or a pipe, or standard output ("-"). Writes are gathered into
// large ones (a system call per few KB would cost more than the render).
// The first failure ends all further writing and is kept with its reason,
// so that one check at the end of each step tells whether the output still
// stands.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace audio {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Creates or truncates `path`, or takes standard output for "-". Unless
    // `replace`, a regular file already at `path` is an error (EEXIST) and
    // stays as it was; a device or a FIFO is written to either way.
    bool open(const std::string& path, bool replace = true);
    // All of `count` bytes, or false (then error() says why).
    bool write(const void* bytes, std::size_t count);
    // `count` bytes that fill(char* to) puts straight into the gathered
    // data, as write() would take them, without a copy.
    template <class Fill>
    bool writeInPlace(std::size_t count, Fill&& fill);
    // Takes the disk space for `length` bytes in all at once, where the
    // output is a regular file this created: the file system then maps the
    // data in a few large extents instead of reserving its blocks page by
    // page as the writes come, which costs a render of minutes a good part
    // of its system time. close() cuts the file back to what was written.
    // Where the file system cannot, nothing changes.
    void reserve(uint64_t length);
    // Only where the output can be positioned (a regular file or a device):
    // false on a pipe.
    bool seekable() const { return seekable_; }
    bool seek(uint64_t position);
    uint64_t position() const { return position_; }
    uint64_t length() const { return length_; }
    std::size_t readAt(uint64_t position, void* to, std::size_t count);

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // Closes the descriptor; false when the last data did not reach the file.
    bool close();
    // Closes and removes what was written when it was a regular file that
    // this created or truncated at `path` itself (not through a link).
    void discard();

    const std::string& path() const { return path_; }

private:
    void failed(const char* what);
    bool flushBuffer();
    void advance(std::size_t count) {
        position_ += count;
        length_ = std::max(length_, position_);
    }
    static constexpr std::size_t bufferSize = 256 * 1024;
    std::unique_ptr<char[]> buffer_;
    std::size_t gathered_ = 0;  // bytes in buffer_ not yet written
    int fd_ = -1;
    bool ownFile_ = false;  // a regular file at path_, not standard output
    bool seekable_ = false;
    uint64_t position_ = 0;
    uint64_t length_ = 0;
    uint64_t reserved_ = 0;  // the file's size after reserve(), until close()
    std::string path_;
    std::string error_;
};

template <class Fill>
bool OutputFile::writeInPlace(std::size_t count, Fill&& fill) {
    if (!ok() || fd_ < 0) return false;
    if (count > bufferSize) {
        std::unique_ptr<char[]> bytes(new char[count]);
        fill(bytes.get());
        return write(bytes.get(), count);
    }
    if (gathered_ + count > bufferSize && !flushBuffer()) return false;
    fill(buffer_.get() + gathered_);
    gathered_ += count;
    advance(count);
    return true;
}

}  // namespace audio
