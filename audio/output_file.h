// The file a sound is written to, through its descriptor: a regular file,
// a device or a pipe, or standard output ("-"). Writes are gathered into
// large ones (a system call per few KB would cost more than the render).
// The first failure ends all further writing and is kept with its reason,
// so that one check at the end of each step tells whether the output still
// stands.
//
// A file is written beside its name (".NAME.XXXXXX" in the same folder) and
// takes the name only when commit() puts it there, in one step: until then
// whatever stands at the name (a file, a link, nothing) stays as it was, and
// an output that fails, is stopped or is never committed leaves nothing
// behind. A link at the name is replaced, not followed. Runs at once onto
// one name leave one run's whole file. Only standard output and what is not
// a file (a device, a FIFO, a descriptor's name such as /dev/stdout) are
// written in place.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace audio {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Begins the file for `path`, or takes standard output for "-". Unless
    // `replace`, a file or a link already at `path` is an error (EEXIST),
    // at the start and again at the commit; a device or a FIFO is written
    // to either way.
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
    // After close(): the file takes its name (with an OutputBatch alive,
    // when the batch commits); false, and error() says why, when it cannot.
    bool commit();
    // Ends the file and removes what was written of it, never what stands
    // at its name.
    void discard();

    const std::string& path() const { return path_; }

private:
    void failed(const char* what);
    void removeUnfinished();
    bool flushBuffer();
    void advance(std::size_t count) {
        position_ += count;
        length_ = std::max(length_, position_);
    }
    static constexpr std::size_t bufferSize = 256 * 1024;
    std::unique_ptr<char[]> buffer_;
    std::size_t gathered_ = 0;  // bytes in buffer_ not yet written
    int fd_ = -1;
    bool ownFile_ = false;  // a file of its own beside path_, not standard output or a device
    std::string beside_;    // that file's name, until it takes path_
    bool replace_ = true;
    bool batched_ = false;  // an OutputBatch commits it
    bool seekable_ = false;
    uint64_t position_ = 0;
    uint64_t length_ = 0;
    uint64_t reserved_ = 0;  // the file's size after reserve(), until close()
    std::string path_;
    std::string error_;
};

// Outputs that stand or fall together, as the sound, the trace and the
// stems of one render: while a batch is alive, every output file of the
// process waits beside its name after its commit(), until the batch's
// commit() puts them all in place. A batch that is not committed removes
// them. One batch at a time.
class OutputBatch {
public:
    OutputBatch();
    ~OutputBatch();
    OutputBatch(const OutputBatch&) = delete;
    OutputBatch& operator=(const OutputBatch&) = delete;

    // The file for an output at `path` made now, for a process forked from
    // this one to write (its OutputFile::open finds it) and this one to
    // commit.
    bool prepare(const std::string& path, bool replace, std::string* error);
    // Every output made in the batch takes its name; false at the first that
    // cannot, whose reason `error` gets, after taking back those put in place
    // where nothing stood (the rest stay removed).
    bool commit(std::string* error);
    // Removes every output's file.
    void discard();

private:
    friend class OutputFile;
    struct Entry {
        std::string path, beside;
        bool replace;
    };
    const Entry* find(const std::string& path) const;
    void add(const std::string& path, const std::string& beside, bool replace);
    void drop(const std::string& beside);
    std::vector<Entry> entries_;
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
