// The standard descriptors of a tool: what it was started without, and
// whether what it wrote to standard output arrived.
#pragma once

#include <string>

namespace tools {

struct StandardStreams {
    bool inputClosed = false, outputClosed = false, errorClosed = false;
};

// Which of descriptors 0, 1 and 2 the program was started without. Each of
// those is then taken by /dev/null opened the other way (for reading on 1
// and 2, for writing on 0), so that no file the program opens later gets
// its number, and a write or read there still fails as it would have on the
// closed descriptor.
StandardStreams holdStandardDescriptors();

// A write past the file-size limit (ulimit -f) then fails with EFBIG and is
// reported as any write error is, where SIGXFSZ's default action would end
// the tool at once with the file left half-written.
void failWritesPastTheSizeLimit();

// Standard output is a pipe whose reader has gone (`| head` has read its
// fill): a write there can never arrive.
bool standardOutputReaderGone();
// Ends the process as a pipe's writer ends when its reader has gone, by
// SIGPIPE at its default action and without a word, as cat does; returns
// where the reader is still there. A tool calls it after a failed write to
// standard output, once it has removed what it must not leave behind.
void endIfReaderGone();

// Writes `text` to standard output and flushes it (ending as
// endIfReaderGone() does where its reader has gone). False, with the reason
// in `error` ("cannot write standard output: ..."), when it did not all go.
bool writeStandardOutput(const std::string& text, std::string* error);

// Flushes standard output: `status` when all that was written arrived,
// otherwise 1 after a line "PROGRAM: cannot write standard output: ..." on
// standard error.
int finishStandardOutput(const char* program, int status = 0);

}  // namespace tools
