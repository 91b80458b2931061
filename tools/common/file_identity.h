// Files as what they are, not by their names: two names, or a name and a
// descriptor, are one file when they lead to the same device and inode. The
// tools refuse to write over their module, or two outputs into one file,
// however the names are spelt.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace tools {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    bool operator==(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
};

// The file that an output name leads to: "-" is standard output, a path is
// followed through its links; nothing where no file is there (yet).
std::optional<FileIdentity> outputIdentity(const std::string& name);

// Whether two output names would write into one file: the same device and
// inode where both exist, the same path (made absolute, its links followed)
// where neither does. A character device (a terminal, /dev/null) takes
// writes without one replacing another, and is no clash.
bool sameOutput(const std::string& a, const std::string& b);

// A regular file is there, which writing to `name` would replace.
bool replacesAFile(const std::string& name);

}  // namespace tools
